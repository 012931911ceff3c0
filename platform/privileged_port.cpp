/*
 * Binds a loopback listening port while the process still holds its capabilities, and keeps the
 * descriptor in one static slot until the listener claims it for the same port. largarCapacidades
 * then clears every capability set, so the reservation must come first.
 */
#include "platform/privileged_port.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {
struct Reserva {
    quint16 port = 0;
    int fd = -1;
};

Reserva& reserva() {
    static Reserva r;
    return r;
}

bool capacidades(__user_cap_data_struct (&dados)[2]) {
    __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &cabecalho, dados) == 0;
}
}  // namespace

bool temCapacidades() {
    // Root returns false: only an unprivileged user whose process holds capabilities counts.
    if (::geteuid() == 0) return false;
    __user_cap_data_struct dados[2]{};
    if (!capacidades(dados)) return false;
    // The two data words cover capabilities 0 to 31 and 32 to 63.
    return (dados[0].permitted | dados[1].permitted | dados[0].effective | dados[1].effective) != 0;
}

bool reservarPorta(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int um = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 50) != 0) {
        ::close(fd);
        return false;
    }
    reserva() = {port, fd};
    return true;
}

int descritorReservado(quint16 port) {
    Reserva& r = reserva();
    if (r.fd < 0 || r.port != port) return -1;
    // The slot is left at -1, so a second call for the same port gets -1, and the caller now owns
    // the descriptor.
    return std::exchange(r.fd, -1);
}

void largarCapacidades() {
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct nenhuma[2]{};
    ::syscall(SYS_capset, &cabecalho, nenhuma);
}
