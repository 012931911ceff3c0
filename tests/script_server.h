#pragma once
// An SMTP server whose every answer the test decides: it records what it hears and
// can refuse, stay silent or hang up at any step.
#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

// A listening server that makes each connection a TLS-capable socket.
class TlsCapableServer : public QTcpServer {
public:
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

inline bool listenLoopback(QTcpServer& server, quint16 port = 0) {
    return server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
}

// A loopback port nobody listens on now, for a server the test starts as another process.
inline quint16 portaLivre() {
    QTcpServer s;
    listenLoopback(s);
    return s.serverPort();
}

struct ScriptServer {
    static inline const QByteArray kDrop = "<drop>";      // hang up; after a reply, once it is sent
    static inline const QByteArray kSilent = "<silent>";
    static inline const QByteArray kFlood = "<flood>";    // a reply line that never ends

    enum class Tls { None, StartTls, Immediate };

    TlsCapableServer server;
    QSslSocket* peer = nullptr;
    Tls tls = Tls::None;
    QString certificate;          // a PEM file with the certificate, then its key
    bool authOnlyOverTls = false; // AUTH offered, and MAIL taken, only once encrypted
    int connections = 0;
    QList<QByteArray> lines;    // command lines, of every connection
    QList<QByteArray> texts;    // message texts as received, terminator included
    QByteArray greeting = "220 roteiro ESMTP\r\n";
    QByteArray ehlo = "250-roteiro\r\n250 PIPELINING\r\n";
    // The answer to a command line; empty for the usual one.
    std::function<QByteArray(const QByteArray& line)> respond;
    QByteArray textReply = "250 2.0.0 aceite id=42\r\n";
    // A slow link: at most 64 KiB read per this many milliseconds (0: as fast as it comes).
    int slowReadMs = 0;
    bool byteAtATime = false;  // every reply goes out one byte per write, a millisecond apart
    qint64 flooded = 0;        // bytes of the endless line written before the relay hung up

    // port: the first one tried; the next free one above it is taken when it is busy.
    explicit ScriptServer(quint16 port = 0) {
        while (!listenLoopback(server, port) && port != 0 && port < 65000) ++port;
        server.onIncoming = [this](qintptr d) { onConnection(d); };
    }
    void useTls(Tls mode, const QString& pem, bool authOnlyEncrypted = false) {
        tls = mode;
        certificate = pem;
        authOnlyOverTls = authOnlyEncrypted;
    }
    quint16 port() const { return server.serverPort(); }

private:
    QByteArray buffer;
    bool inData = false;
    int authStep = 0;
    bool authenticated = false;  // a second AUTH is refused, as servers do (RFC 4954)

    void onConnection(qintptr descriptor) {
        peer = new QSslSocket(&server);
        peer->setSocketDescriptor(descriptor);
        ++connections;
        inData = false;
        authStep = 0;
        authenticated = false;
        buffer.clear();
        QSslSocket* p = peer;
        if (slowReadMs > 0) {
            p->setReadBufferSize(65536);
            auto* tick = new QTimer(p);
            QObject::connect(tick, &QTimer::timeout, p, [this, p] { onData(p); });
            tick->start(slowReadMs);
        } else {
            QObject::connect(p, &QTcpSocket::readyRead, p, [this, p] { onData(p); });
        }
        if (tls == Tls::None) return answer(p, greeting);
        QFile pem(certificate);
        pem.open(QIODevice::ReadOnly);
        const QByteArray bytes = pem.readAll();
        p->setLocalCertificate(QSslCertificate(bytes, QSsl::Pem));
        p->setPrivateKey(QSslKey(bytes, QSsl::Ec, QSsl::Pem));
        if (tls == Tls::StartTls) return answer(p, greeting);
        QObject::connect(p, &QSslSocket::encrypted, p, [this, p] { answer(p, greeting); });
        p->startServerEncryption();
    }

    QByteArray ehloReply(const QSslSocket* p) const {
        if (tls == Tls::None) return ehlo;
        QByteArray r = "250-roteiro\r\n250-PIPELINING\r\n";
        if (tls == Tls::StartTls && !p->isEncrypted()) r += "250-STARTTLS\r\n";
        if (!authOnlyOverTls || p->isEncrypted()) r += "250-AUTH PLAIN LOGIN\r\n";
        return r + "250 8BITMIME\r\n";
    }

    void answer(QTcpSocket* p, const QByteArray& reply) {
        if (reply == kSilent) return;
        if (reply == kFlood) return flood(p);
        if (reply.endsWith(kDrop)) {
            p->write(reply.chopped(kDrop.size()));
            return p->disconnectFromHost();
        }
        if (!byteAtATime) return void(p->write(reply));
        p->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        for (qsizetype i = 0; i < reply.size(); ++i)
            QTimer::singleShot(static_cast<int>(i), p, [p, b = reply.mid(i, 1)] { p->write(b); });
    }

    void flood(QTcpSocket* p) {
        auto* tick = new QTimer(p);
        QObject::connect(tick, &QTimer::timeout, p, [this, p, tick] {
            if (p->state() != QAbstractSocket::ConnectedState || flooded > (256 << 20)) return tick->stop();
            if (p->bytesToWrite() < 256 * 1024) flooded += p->write(QByteArray(64 * 1024, 'x'));
        });
        tick->start(1);
    }

    QByteArray usual(const QByteArray& line, const QSslSocket* p) const {
        const QByteArray v = line.left(4).toUpper();
        if (v == "EHLO" || v == "HELO") return ehloReply(p);
        if (authOnlyOverTls && !p->isEncrypted() && (v == "MAIL" || v == "AUTH"))
            return "530 5.7.0 Must issue a STARTTLS command first\r\n";
        if (v == "DATA") return "354 envie\r\n";
        if (v == "QUIT") return "221 adeus\r\n";
        return "250 ok\r\n";
    }

    // The AUTH exchange: prompts until the credentials are in, then success.
    QByteArray auth(const QByteArray& line) {
        const QList<QByteArray> w = line.simplified().split(' ');
        const QByteArray mecanismo = w.value(0).toUpper() == "AUTH" ? w.value(1).toUpper() : QByteArray();
        const bool inlineCredentials = !w.value(2).isEmpty();
        if (authStep == 1) return authStep = 2, QByteArray("334 UGFzc3dvcmQ6\r\n");
        if (authStep == 2 || authStep == 3) return authStep = 0, authenticated = true, QByteArray("235 ok\r\n");
        if (!mecanismo.isEmpty() && authenticated) return "503 5.5.1 Error: already authenticated\r\n";
        if (mecanismo == "LOGIN") {
            authStep = inlineCredentials ? 2 : 1;
            return inlineCredentials ? "334 UGFzc3dvcmQ6\r\n" : "334 VXNlcm5hbWU6\r\n";
        }
        if (mecanismo == "PLAIN" || mecanismo == "XOAUTH2" || mecanismo == "OAUTHBEARER") {
            authStep = inlineCredentials ? 0 : 3;
            authenticated = inlineCredentials;
            return inlineCredentials ? "235 ok\r\n" : "334 \r\n";
        }
        return {};
    }

    void onData(QSslSocket* p) {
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
            if (reply.isEmpty() && tls == Tls::StartTls && line.toUpper() == "STARTTLS\r\n" && !p->isEncrypted()) {
                answer(p, "220 2.0.0 pronto\r\n");
                p->startServerEncryption();
                continue;
            }
            if (reply.isEmpty() && !(authOnlyOverTls && !p->isEncrypted())) reply = auth(line);
            if (reply.isEmpty()) reply = usual(line, p);
            if (reply.startsWith("354")) inData = true;
            answer(p, reply);
            if (line.toUpper().startsWith("QUIT")) p->disconnectFromHost();
        }
    }
};
