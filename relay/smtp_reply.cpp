#include "relay/smtp_reply.h"

std::optional<QByteArray> takeReply(QByteArray& buffer) {
    qsizetype start = 0;
    while (true) {
        const qsizetype end = buffer.indexOf('\n', start);
        if (end < 0) return std::nullopt;
        const bool continued = end - start >= 4 && buffer[start + 3] == '-';
        if (!continued) {
            QByteArray reply = buffer.left(end + 1);
            buffer.remove(0, end + 1);
            return reply;
        }
        start = end + 1;
    }
}
