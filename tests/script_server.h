#pragma once
// An SMTP server whose every answer the test decides: it records what it hears and
// can refuse, stay silent or hang up at any step.
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

inline bool listenLoopback(QTcpServer& server, quint16 port = 0) {
    return server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
}

struct ScriptServer {
    static inline const QByteArray kDrop = "<drop>";
    static inline const QByteArray kSilent = "<silent>";

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    int connections = 0;
    QList<QByteArray> lines;    // command lines, of every connection
    QList<QByteArray> texts;    // message texts as received, terminator included
    QByteArray greeting = "220 roteiro ESMTP\r\n";
    QByteArray ehlo = "250-roteiro\r\n250 PIPELINING\r\n";
    // The answer to a command line; empty for the usual one.
    std::function<QByteArray(const QByteArray& line)> respond;
    QByteArray textReply = "250 2.0.0 aceite id=42\r\n";

    ScriptServer() {
        listenLoopback(server);
        QObject::connect(&server, &QTcpServer::newConnection, [this] { onConnection(); });
    }
    quint16 port() const { return server.serverPort(); }

private:
    QByteArray buffer;
    bool inData = false;
    int authStep = 0;

    void onConnection() {
        peer = server.nextPendingConnection();
        ++connections;
        inData = false;
        authStep = 0;
        buffer.clear();
        QTcpSocket* p = peer;
        QObject::connect(p, &QTcpSocket::readyRead, p, [this, p] { onData(p); });
        answer(p, greeting);
    }

    void answer(QTcpSocket* p, const QByteArray& reply) {
        if (reply == kSilent) return;
        if (reply == kDrop) return p->disconnectFromHost();
        p->write(reply);
    }

    QByteArray usual(const QByteArray& line) const {
        const QByteArray v = line.left(4).toUpper();
        if (v == "EHLO" || v == "HELO") return ehlo;
        if (v == "DATA") return "354 envie\r\n";
        if (v == "QUIT") return "221 adeus\r\n";
        return "250 ok\r\n";
    }

    // The AUTH exchange: prompts until the credentials are in, then success.
    QByteArray auth(const QByteArray& line) {
        const QByteArray up = line.toUpper();
        const bool inlineCredentials = !line.mid(10).trimmed().isEmpty();
        if (authStep == 1) return authStep = 2, QByteArray("334 UGFzc3dvcmQ6\r\n");
        if (authStep == 2 || authStep == 3) return authStep = 0, QByteArray("235 ok\r\n");
        if (up.startsWith("AUTH LOGIN")) {
            authStep = inlineCredentials ? 2 : 1;
            return inlineCredentials ? "334 UGFzc3dvcmQ6\r\n" : "334 VXNlcm5hbWU6\r\n";
        }
        if (up.startsWith("AUTH PLAIN")) {
            authStep = inlineCredentials ? 0 : 3;
            return inlineCredentials ? "235 ok\r\n" : "334 \r\n";
        }
        return {};
    }

    void onData(QTcpSocket* p) {
        buffer += p->readAll();
        while (true) {
            if (inData) {
                const qsizetype end = buffer.startsWith(".\r\n") ? 0 : buffer.indexOf("\r\n.\r\n");
                if (end < 0) return;
                const qsizetype len = end == 0 && buffer.startsWith(".\r\n") ? 3 : end + 5;
                texts.append(buffer.left(len));
                buffer.remove(0, len);
                inData = false;
                answer(p, textReply);
                continue;
            }
            const qsizetype end = buffer.indexOf("\r\n");
            if (end < 0) return;
            const QByteArray line = buffer.left(end + 2);
            buffer.remove(0, end + 2);
            lines.append(line);
            QByteArray reply = respond ? respond(line) : QByteArray();
            if (reply.isEmpty()) reply = auth(line);
            if (reply.isEmpty()) reply = usual(line);
            if (reply.startsWith("354")) inData = true;
            answer(p, reply);
            if (line.toUpper().startsWith("QUIT")) p->disconnectFromHost();
        }
    }
};
