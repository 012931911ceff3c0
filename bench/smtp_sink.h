#pragma once
// A minimal SMTP server on its own thread that accepts and discards every message.
#include <atomic>
#include <cstdint>
#include <thread>

class SmtpSink {
public:
    SmtpSink();
    ~SmtpSink();
    uint16_t port() const { return port_; }

private:
    void run();
    void serve(int fd);

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A blocking SMTP client session: returns the seconds from connecting to the reply to ".".
double sendSession(uint16_t port, const char* message, size_t size);
