#pragma once
// A minimal SMTP server on its own thread that accepts and discards every message;
// given a certificate, it requires STARTTLS as a provider's submission port does.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

class SmtpSink {
public:
    // pem: the server's certificate and key; empty for plain SMTP.
    explicit SmtpSink(const std::string& pem = {});
    ~SmtpSink();
    uint16_t port() const { return port_; }

private:
    void run();
    void serve(int fd);

    SSL_CTX* tls_ = nullptr;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A blocking SMTP client session: returns the seconds from connecting to the reply to ".".
// declareSize: MAIL FROM carries SIZE=, as mail clients send it. slice: 0 writes the text as
// fast as the socket takes it, in one call, as smtplib and Thunderbird do; otherwise it goes
// slice bytes at a time, a millisecond apart.
double sendSession(uint16_t port, const char* message, size_t size, bool declareSize = true, size_t slice = 0);
