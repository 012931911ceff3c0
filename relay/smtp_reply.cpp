#include "relay/smtp_reply.h"

#include <QList>
#include <QSysInfo>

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

bool quebraSolta(const QByteArray& line) {
    const QByteArrayView corpo = QByteArrayView(line).chopped(line.endsWith("\r\n") ? 2 : 0);
    return corpo.contains('\r') || corpo.contains('\n');
}

QByteArray ehloProprio() {
    const QString nome = QSysInfo::machineHostName();
    return "EHLO " + (nome.isEmpty() ? QByteArray("localhost") : nome.toUtf8()) + "\r\n";
}

bool eSaudacao(const QByteArray& line) {
    const QByteArray v = line.left(4).toUpper();
    return v == "EHLO" || v == "HELO";
}

bool ofereceExtensao(const QByteArray& reply, const QByteArray& keyword) {
    const QList<QByteArray> lines = reply.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray word = lines[i].mid(4).trimmed();
        if (word.left(keyword.size()).toUpper() != keyword.toUpper()) continue;
        const QByteArray rest = word.mid(keyword.size());
        if (rest.isEmpty() || rest.startsWith(' ') || rest.startsWith('=')) return true;
    }
    return false;
}
