/*
 * Parses the address and the SIZE parameter out of MAIL FROM and RCPT TO lines, and names the
 * character that makes an address unusable.
 */
#include "relay/address.h"

#include <QList>
#include <algorithm>
#include <limits>

QByteArray extraiEndereco(const QByteArray& line) {
    const qsizetype open = line.indexOf('<');
    if (open >= 0) {
        const qsizetype close = line.indexOf('>', open + 1);
        // When there is no ">", the address runs to the end of the line.
        const qsizetype end = close < 0 ? line.size() : close;
        return line.mid(open + 1, end - open - 1).trimmed();
    }
    const qsizetype colon = line.indexOf(':');
    // When there is no colon either, indexOf gives -1 and the whole line is read.
    const QByteArray rest = line.mid(colon + 1).trimmed();
    qsizetype space = 0;
    while (space < rest.size() && rest[space] != ' ' && rest[space] != '\t') ++space;
    return rest.left(space);
}

QString defeitoEndereco(const QByteArray& address) {
    // The checks run in this order, so "a b" with no @ reports "@".
    if (!address.contains('@')) return QStringLiteral("@");
    if (address.contains(',')) return QStringLiteral(",");
    if (address.contains(' ')) return QStringLiteral("ESPAÇO");
    return {};
}

qint64 tamanhoDeclarado(const QByteArray& line) {
    // Parameters follow the address; an address may itself hold "SIZE=".
    const qsizetype close = line.indexOf('>');
    // Example: "MAIL FROM:<a@b> SIZE=1000" yields 1000; a SIZE= inside the brackets is skipped
    // because the search starts after ">".
    const QList<QByteArray> words = line.mid(close < 0 ? line.indexOf(':') + 1 : close + 1).simplified().split(' ');
    for (const QByteArray& w : words) {
        if (!w.toUpper().startsWith("SIZE=")) continue;
        bool ok = false;
        const qint64 n = w.mid(5).toLongLong(&ok);
        if (ok && n >= 0) return n;
        const QByteArray digits = w.mid(5);
        if (!digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::numeric_limits<qint64>::max();  // too many digits for any size
    }
    return -1;
}
