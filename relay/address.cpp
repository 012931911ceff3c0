#include "relay/address.h"

QByteArray extraiEndereco(const QByteArray& line) {
    const qsizetype open = line.indexOf('<');
    if (open >= 0) {
        const qsizetype close = line.indexOf('>', open + 1);
        const qsizetype end = close < 0 ? line.size() : close;
        return line.mid(open + 1, end - open - 1).trimmed();
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray rest = line.mid(colon + 1).trimmed();
    qsizetype space = 0;
    while (space < rest.size() && rest[space] != ' ' && rest[space] != '\t') ++space;
    return rest.left(space);
}

QString defeitoEndereco(const QByteArray& address) {
    if (!address.contains('@')) return QStringLiteral("@");
    if (address.contains(',')) return QStringLiteral(",");
    if (address.contains(' ')) return QStringLiteral("ESPAÇO");
    return {};
}
