/*
 * Finds the local user who owns the other end of an accepted TCP connection. extremosDe reads both
 * ends of the socket, and the peer's socket is then looked up by the reversed four-tuple: its
 * source is our remote end and its destination our local end. donoPorNetlink asks the kernel's
 * sock_diag interface for that socket's uid. donoPorProc finds the same row in the text tables
 * /proc/net/tcp and tcp6. donoDoPar tries netlink first and uses /proc when netlink gives no
 * answer, or uses /proc alone when told to.
 */
#include "platform/peer_owner.h"

#include <QFile>
#include <arpa/inet.h>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Families other than IPv4 and IPv6, such as a Unix socket, give nullopt, and extremosDe then
// fails.
std::optional<std::pair<QHostAddress, quint16>> endereco(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return std::pair{QHostAddress(reinterpret_cast<const sockaddr*>(&a)), ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port)};
    if (a.ss_family == AF_INET6)
        return std::pair{QHostAddress(reinterpret_cast<const sockaddr*>(&a)), ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port)};
    return std::nullopt;
}

// An address as the kernel's socket id holds it: four big-endian words, IPv4 in the first.
int familia(const QHostAddress& a, __be32 (&palavras)[4]) {
    // Zeroing first leaves words 1 to 3 empty for an IPv4 address, as the kernel's id expects.
    std::memset(palavras, 0, sizeof palavras);
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    if (v4) {
        palavras[0] = htonl(ip);
        return AF_INET;
    }
    const Q_IPV6ADDR ip6 = a.toIPv6Address();
    std::memcpy(palavras, ip6.c, sizeof palavras);
    return AF_INET6;
}

// Closes the descriptor when it leaves scope, so every early return in donoPorNetlink releases the
// netlink socket; copying is deleted so it is closed only once.
class Descritor {
public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Header and request sit next to each other so they go out as one netlink message, and nlmsg_len
// covers both.
struct PedidoDiag {
    nlmsghdr cabecalho;
    inet_diag_req_v2 pedido;
};

// The peer's socket is the one whose own end is our remote one.
PedidoDiag pedidoPara(const Extremos& e) {
    PedidoDiag p{};
    p.cabecalho.nlmsg_len = sizeof p;
    p.cabecalho.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    p.cabecalho.nlmsg_flags = NLM_F_REQUEST;
    p.cabecalho.nlmsg_seq = 1;
    p.pedido.sdiag_family = static_cast<__u8>(familia(e.remoto, p.pedido.id.idiag_src));
    familia(e.local, p.pedido.id.idiag_dst);
    p.pedido.sdiag_protocol = IPPROTO_TCP;
    // All TCP states are accepted, so the peer's socket is found whatever state the kernel
    // reports.
    p.pedido.idiag_states = ~0U;
    p.pedido.id.idiag_sport = htons(e.portaRemota);
    p.pedido.id.idiag_dport = htons(e.portaLocal);
    // No cookie is known, so the kernel matches on the addresses and ports alone.
    p.pedido.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    p.pedido.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return p;
}

std::optional<uid_t> respostaDiag(char* buf, ssize_t n, const Extremos& e) {
    int resto = static_cast<int>(n);
    // Walks each message in the reply. A message of any other type, such as an error or the end of
    // a dump, or one too short to hold inet_diag_msg, ends the search with nullopt. Only the ports
    // are compared, because the kernel has already matched the addresses.
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, resto); h = NLMSG_NEXT(h, resto)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        if (ntohs(m->id.idiag_sport) == e.portaRemota && ntohs(m->id.idiag_dport) == e.portaLocal) return m->idiag_uid;
    }
    return std::nullopt;
}

// "HEX:PORT" of /proc/net/tcp*: the address words as the kernel holds them, printed in host order.
std::optional<std::pair<QHostAddress, quint16>> enderecoProc(const QByteArray& campo) {
    const QList<QByteArray> partes = campo.split(':');
    if (partes.size() != 2) return std::nullopt;
    bool ok = false;
    const quint16 porta = static_cast<quint16>(partes[1].toUInt(&ok, 16));
    if (!ok) return std::nullopt;
    const QByteArray& hex = partes[0];
    if (hex.size() == 8) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The kernel prints its network-order word as a host integer, so storing the parsed number
        // back unchanged restores the byte order. On a little-endian machine, "0100007F" parses to
        // 0x0100007F, which is stored as the bytes 7F 00 00 01, giving 127.0.0.1.
        a.sin_addr.s_addr = hex.toUInt(&ok, 16);
        return ok ? std::optional(std::pair{QHostAddress(reinterpret_cast<sockaddr*>(&a)), porta}) : std::nullopt;
    }
    if (hex.size() != 32) return std::nullopt;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    for (int i = 0; i < 4; ++i) {
        const quint32 w = hex.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        // Each of the four IPv6 words is restored the same way as the IPv4 one.
        std::memcpy(a.sin6_addr.s6_addr + i * 4, &w, 4);
    }
    return std::pair{QHostAddress(reinterpret_cast<sockaddr*>(&a)), porta};
}

bool mesmo(const std::optional<std::pair<QHostAddress, quint16>>& a, const QHostAddress& h, quint16 porta) {
    return a && a->second == porta && a->first.isEqual(h, QHostAddress::ConvertV4MappedToIPv4);
}

std::optional<uid_t> procurarEm(const QString& ficheiro, const Extremos& e) {
    QFile f(ficheiro);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    f.readLine();  // the column names
    while (!f.atEnd()) {
        // After simplified(), the fields are: [0] slot, [1] local address, [2] remote address, and
        // [7] uid. The row wanted is the one whose local end is our remote end, and the first such
        // row decides the result.
        const QList<QByteArray> c = f.readLine().simplified().split(' ');
        if (c.size() < 8) continue;
        if (!mesmo(enderecoProc(c[1]), e.remoto, e.portaRemota) || !mesmo(enderecoProc(c[2]), e.local, e.portaLocal))
            continue;
        bool ok = false;
        const uint uid = c[7].toUInt(&ok);
        return ok ? std::optional<uid_t>(uid) : std::nullopt;
    }
    return std::nullopt;
}
}  // namespace

std::optional<Extremos> extremosDe(qintptr descriptor) {
    sockaddr_storage local{};
    sockaddr_storage remoto{};
    socklen_t n1 = sizeof local;
    socklen_t n2 = sizeof remoto;
    const int fd = static_cast<int>(descriptor);
    // Both calls must succeed; a socket that is not connected fails getpeername.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n1) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remoto), &n2) != 0)
        return std::nullopt;
    const auto l = endereco(local);
    const auto r = endereco(remoto);
    if (!l || !r) return std::nullopt;
    return Extremos{l->first, l->second, r->first, r->second};
}

std::optional<uid_t> donoPorNetlink(const Extremos& e) {
    const Descritor s(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (s.fd() < 0) return std::nullopt;
    const timeval prazo{0, 500000};  // the kernel answers at once; never hold the event loop
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVTIMEO, &prazo, sizeof prazo);
    // A zeroed sockaddr_nl (pid 0) addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const PedidoDiag p = pedidoPara(e);
    if (::sendto(s.fd(), &p, sizeof p, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) != sizeof p)
        return std::nullopt;
    // The alignment lets the buffer be read through nlmsghdr pointers; one recv is all that is
    // read.
    alignas(nlmsghdr) char buf[8192];
    const ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
    // A timeout or a closed socket both give nullopt, which lets donoDoPar fall back to /proc.
    if (n <= 0) return std::nullopt;
    return respostaDiag(buf, n, e);
}

std::optional<uid_t> donoPorProc(const Extremos& e, const QString& pasta) {
    // IPv4 rows are tried first, then IPv6 rows, including mapped IPv4 ones.
    if (const auto uid = procurarEm(pasta + QStringLiteral("/tcp"), e)) return uid;
    return procurarEm(pasta + QStringLiteral("/tcp6"), e);
}

std::optional<uid_t> donoDoPar(qintptr descriptor, FonteDono fonte) {
    const std::optional<Extremos> e = extremosDe(descriptor);
    if (!e) return std::nullopt;
    // FonteDono::Proc skips netlink entirely.
    if (fonte == FonteDono::Netlink)
        if (const auto uid = donoPorNetlink(*e)) return uid;
    return donoPorProc(*e);
}
