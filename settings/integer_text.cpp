/*
 * Parses the trimmed decimal text into 64 bits first and checks the narrower range afterwards, so
 * "40000" parses and is then an overflow for toInteger16, while "" or "12a" is a type mismatch.
 */
#include "settings/integer_text.h"

#include <QRegularExpression>

namespace {
RunError overflow() { return RunError{6, QStringLiteral("Overflow")}; }

qlonglong toInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, 10);
    if (!ok) {
        // Digits only, yet too long for 64 bits: still an overflow, not a mismatch.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (digits.match(t).hasMatch()) throw overflow();
        throw RunError{13, QStringLiteral("Type mismatch")};
    }
    return n;
}
}  // namespace

qint16 toInteger16(const QString& text) {
    const qlonglong n = toInteger(text);
    if (n < -32768 || n > 32767) throw overflow();
    return static_cast<qint16>(n);
}

quint16 toPort(const QString& text) {
    const qlonglong n = toInteger(text);
    // Zero or a negative number is an overflow too, not a mismatch.
    if (n < 1 || n > 65535) throw overflow();
    return static_cast<quint16>(n);
}
