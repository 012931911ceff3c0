#pragma once
// Which local user owns the other end of an accepted TCP connection: the kernel's socket
// diagnostics (netlink), or the tcp tables under /proc when netlink is refused.
#include <QHostAddress>
#include <QString>
#include <optional>
#include <sys/types.h>

struct Extremos {
    QHostAddress local;  // our end
    quint16 portaLocal = 0;
    QHostAddress remoto;  // the peer's end
    quint16 portaRemota = 0;
};

// Both ends of a connected socket; nullopt when the descriptor is not one.
std::optional<Extremos> extremosDe(qintptr descriptor);

// The owner of the socket at the other end, asked for by its exact four-tuple.
std::optional<uid_t> donoPorNetlink(const Extremos& e);
// The same from the uid column of tcp and tcp6 in the folder given.
std::optional<uid_t> donoPorProc(const Extremos& e, const QString& pasta = QStringLiteral("/proc/net"));

enum class FonteDono { Netlink, Proc };
// The peer's owner; Netlink falls back to /proc when it gets no answer.
std::optional<uid_t> donoDoPar(qintptr descriptor, FonteDono fonte = FonteDono::Netlink);
