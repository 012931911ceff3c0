#include "settings/integer_text.h"

#include <QRegularExpression>

qint16 toInteger16(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, 10);
    if (!ok) {
        // Digits only, yet too long for 64 bits: still an overflow, not a mismatch.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (digits.match(t).hasMatch()) throw RunError{6, QStringLiteral("Overflow")};
        throw RunError{13, QStringLiteral("Type mismatch")};
    }
    if (n < -32768 || n > 32767) throw RunError{6, QStringLiteral("Overflow")};
    return static_cast<qint16>(n);
}
