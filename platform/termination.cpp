/*
 * Turns SIGTERM and SIGINT into the requested signal on the event loop: the handler writes the
 * signal number as one byte into one end of a socket pair, and a notifier on the other end reads
 * it and emits it.
 */
#include "platform/termination.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    // Only write() runs inside the handler; if the byte cannot be written it is lost.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[0], &byte, 1);
}
}  // namespace

Termination::Termination(QObject* parent) : QObject(parent) {
    // If the pair cannot be made, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeFds) != 0) return;
    notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(pipeFds[1], &byte, 1) == 1) emit requested(byte);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

Termination::~Termination() {
    // Default actions come back before the ends close, so a later signal ends the program instead
    // of writing to a closed descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}
