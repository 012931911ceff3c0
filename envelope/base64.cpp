/*
 * Encodes bytes three at a time into four alphabet characters. A short last group is filled with
 * zero bytes, and its surplus characters are then overwritten with "=".
 */
#include "envelope/base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

QByteArray Base64Encode(const QByteArray& input) {
    QByteArray out;
    out.reserve((input.size() + 2) / 3 * 4);
    const auto byteAt = [&input](qsizetype i) -> quint32 {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : 0u;
    };
    for (qsizetype i = 0; i < input.size(); i += 3) {
        const quint32 v = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out.append(kAlphabet[(v >> shift) & 63]);
    }
    const qsizetype rest = input.size() % 3;
    // "ab" leaves rest 2: the fourth character, made from padding, becomes "=", giving YWI=.
    if (rest) out.replace(out.size() - (3 - rest), 3 - rest, QByteArray(3 - rest, '='));
    return out;
}
