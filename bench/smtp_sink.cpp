/*
 * Runs a loopback SMTP sink and a timing client for the benchmarks. The constructor binds the
 * first free port from 21000, then a thread polls the listener and serves each accepted connection
 * to its end before accepting the next, so clients are served one at a time. For each connection,
 * session keeps a buffer of received bytes and a flag for DATA mode. Given a TLS context, it
 * answers everything but EHLO, STARTTLS and QUIT with 530 until the handshake succeeds.
 * sendSession drives the other side, sending each command and waiting for its reply before the
 * next.
 */
#include "bench/smtp_sink.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
void sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        // A partial send advances the pointer and loops; zero or an error ends with an exception.
        if (w <= 0) throw std::runtime_error("send failed");
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void sendAll(int fd, const std::string& s) { sendAll(fd, s.data(), s.size()); }

// Reads one complete SMTP reply (up to its final line).
std::string readReply(int fd) {
    std::string got;
    char buf[4096];
    while (true) {
        // Finds the CRLF before the last line, searching from size-3 so the reply's own trailing
        // CRLF is skipped; for "250-sink\r\n250 STARTTLS\r\n" it finds offset 8, so the last line
        // starts at 10.
        const size_t start = got.rfind("\r\n", got.size() >= 2 ? got.size() - 3 : 0);
        const size_t line = start == std::string::npos ? 0 : start + 2;
        // Done when the buffer ends in CRLF and the last line's fourth character is not '-', which
        // marks a continuation; in the example it is a space.
        if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0 && got.size() - line >= 4 && got[line + 3] != '-')
            return got;
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) throw std::runtime_error("connection closed while waiting for a reply");
        got.append(buf, static_cast<size_t>(r));
    }
}

// One accepted connection, plain or, after STARTTLS, through TLS.
struct Conn {
    int fd;
    SSL* ssl = nullptr;
    // Frees the TLS object only; the socket is closed by serve after session returns.
    ~Conn() { if (ssl) SSL_free(ssl); }
    void put(const std::string& s) {
        // Until the handshake completes, writes go straight to the socket.
        if (!ssl) return sendAll(fd, s);
        if (SSL_write(ssl, s.data(), static_cast<int>(s.size())) <= 0) throw std::runtime_error("TLS write failed");
    }
    ssize_t get(char* buf, size_t n) {
        return ssl ? SSL_read(ssl, buf, static_cast<int>(n)) : ::recv(fd, buf, n, 0);
    }
};

// Serves one connection: replies by command; in DATA, waits for the terminator.
void session(int fd, SSL_CTX* tls) {
    Conn c{fd};
    c.put("220 sink\r\n");
    std::string in;
    bool data = false;
    char buf[1 << 16];
    while (true) {
        const ssize_t r = c.get(buf, sizeof buf);
        if (r <= 0) return;
        in.append(buf, static_cast<size_t>(r));
        while (true) {
            if (data) {
                const size_t end = in.find("\r\n.\r\n");
                if (end == std::string::npos) {
                    // Keeps only the last 8 bytes while waiting, enough to find a 5-byte
                    // terminator split across reads without holding the whole message.
                    if (in.size() > 8) in.erase(0, in.size() - 8);  // keep what a split terminator needs
                    break;
                }
                // Bytes after the terminator stay in the buffer and are read as the next command.
                in.erase(0, end + 5);
                data = false;
                c.put("250 2.0.0 ok\r\n");
                continue;
            }
            const size_t end = in.find("\r\n");
            if (end == std::string::npos) break;
            // Commands are told apart by their first four characters, so "STARTTLS" matches as
            // "STAR".
            const std::string cmd = in.substr(0, 4);
            in.erase(0, end + 2);
            // True only with a TLS context and before the handshake; afterwards EHLO offers
            // PIPELINING instead.
            const bool offerTls = tls && !c.ssl;
            if (cmd == "EHLO" || cmd == "ehlo") c.put(offerTls ? "250-sink\r\n250 STARTTLS\r\n" : "250-sink\r\n250 PIPELINING\r\n");
            else if (cmd == "STAR" && offerTls) {
                c.put("220 go\r\n");
                c.ssl = SSL_new(tls);
                SSL_set_fd(c.ssl, fd);
                // A failed handshake ends the session, and serve then closes the connection.
                if (SSL_accept(c.ssl) != 1) return;
            } else if (offerTls && cmd != "QUIT") c.put("530 5.7.0 STARTTLS first\r\n");
            else if (cmd == "DATA") { c.put("354 go\r\n"); data = true; }
            else if (cmd == "QUIT") { c.put("221 bye\r\n"); return; }
            else c.put("250 ok\r\n");
        }
    }
}
}  // namespace

SmtpSink::SmtpSink(const std::string& pem) {
    if (!pem.empty()) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(tls_, pem.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_, pem.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the sink's certificate cannot be read");
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Tries ports 21000 to 31999 and keeps the first that binds; if none does, port_ stays 0.
    for (uint16_t p = 21000; p < 32000; ++p) {
        a.sin_port = htons(p);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            port_ = p;
            break;
        }
    }
    ::listen(listenFd_, 8);
    // The thread starts last, once the socket is listening.
    thread_ = std::thread([this] { run(); });
}

SmtpSink::~SmtpSink() {
    // Setting stop_ and closing the listener lets run leave within one 100 ms poll, so join
    // returns.
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    thread_.join();
    if (tls_) SSL_CTX_free(tls_);
}

void SmtpSink::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Served on this thread, so further clients wait in the backlog of 8 until this one ends.
        serve(fd);
    }
}

void SmtpSink::serve(int fd) {
    try {
        // A failure on one connection is dropped, so the sink keeps accepting.
        session(fd, tls_);
    } catch (const std::exception&) {
    }
    ::close(fd);
}

double sendSession(uint16_t port, const char* message, size_t size, bool declareSize, size_t slice) {
    // Timing starts before connecting, so it includes the connection and the greeting.
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect failed");
    int one = 1;
    // TCP_NODELAY sends each short command at once instead of holding it behind unacknowledged
    // data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    readReply(fd);
    // Mail clients declare the size toward a server that offers SIZE.
    const std::string mail = "MAIL FROM:<ana@origem.pt>" + (declareSize ? " SIZE=" + std::to_string(size) : "") + "\r\n";
    for (const std::string& cmd : {std::string("EHLO bench\r\n"), mail, std::string("RCPT TO:<sink@destino.pt>\r\n"),
                                   std::string("DATA\r\n")}) {
        sendAll(fd, cmd);
        readReply(fd);
    }
    // The step is slice, or the whole size when slice is 0; 25 MiB in 64 KiB slices makes 400
    // writes, each followed by a 1 ms sleep. With size 0 the loop does not run.
    for (size_t at = 0; at < size; at += slice ? slice : size) {
        sendAll(fd, message + at, std::min(size - at, slice ? slice : size));
        if (slice) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sendAll(fd, "\r\n.\r\n");
    const std::string reply = readReply(fd);
    // Time is taken at the reply to the terminator, before that reply is checked and before QUIT.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (reply.compare(0, 1, "2") != 0) throw std::runtime_error("message refused: " + reply);
    // QUIT's reply is not awaited.
    sendAll(fd, "QUIT\r\n");
    ::close(fd);
    return seconds;
}
