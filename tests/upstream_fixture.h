#pragma once
// A relay engine whose upstream server is a scripted one, and a client that sends through it.
#include "engine_fixture.h"
#include "script_server.h"
#include "settings/contacts.h"

namespace upstream {
inline const QList<QByteArray> kRcpts = {"a@x.pt", "b@x.pt", "c@x.pt"};
inline const QByteArray kText = "Subject: teste\r\n\r\n..ponto\r\ncorpo\r\n";

// Everything the client receives until the relay hangs up (or the time is up).
inline QByteArray readUntilClosed(QTcpSocket& c, int ms = 5000) {
    QByteArray got;
    waitFor([&] {
        got += c.readAll();
        return c.state() == QAbstractSocket::UnconnectedState;
    }, ms);
    return got + c.readAll();
}

inline bool anyPositive(const QByteArray& replies) {
    for (const QByteArray& l : replies.split('\n'))
        if (l.startsWith('2')) return true;
    return false;
}
}  // namespace upstream
using namespace upstream;

class Upstream : public EngineTest {
protected:
    ScriptServer srv;
    std::unique_ptr<QTcpSocket> c;
    QByteArray mailFrom = "eu@origem.pt";

    void SetUp() override {
        EngineTest::SetUp();
        configuracao().enderecoSmtp = QStringLiteral("127.0.0.1");
        configuracao().portaSmtp = srv.port();
        for (const QByteArray& r : kRcpts) criarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kNunca});
        c = client();
        ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    }

    // A whole message up to its "."; returns the answer the client gets to it.
    QByteArray message(const QList<QByteArray>& auth = {}, bool ehlo = true, const QByteArray& text = kText) {
        if (ehlo) say(*c, "EHLO cliente\r\n");
        for (const QByteArray& a : auth) say(*c, a);
        say(*c, "MAIL FROM:<" + mailFrom + ">\r\n");
        for (const QByteArray& r : kRcpts) say(*c, "RCPT TO:<" + r + ">\r\n");
        EXPECT_EQ(say(*c, "DATA\r\n"), QByteArray("354 Acabe Enter.Enter\r\n"));
        c->write(text + "\r\n.\r\n");
        return answerOrClose();
    }

    // The reply to what was sent, or nothing when the relay hangs up instead.
    QByteArray answerOrClose() {
        QByteArray got;
        waitFor([&] {
            got += c->readAll();
            return got.endsWith("\r\n") || c->state() == QAbstractSocket::UnconnectedState;
        }, 5000);
        return got;
    }

    // QUIT, its two-line 221 reply, and the client hangs up.
    QByteArray quit() {
        c->write("QUIT\r\n");
        QByteArray got;
        waitFor([&] {
            got += c->readAll();
            return got.contains("221 Bye\r\n") || c->state() == QAbstractSocket::UnconnectedState;
        }, 3000);
        c->disconnectFromHost();
        waitFor([&] { return soc.count() == 1; });
        return got;
    }

    void restartWith(const EngineOptions& options) {
        c->disconnectFromHost();
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
        engine = std::make_unique<RelayEngine>(soc, ui, trace, options);
        c = client();
        ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    }

    bool nextClientServedAtOnce() {
        if (!waitFor([&] { return soc.count() == 1; }, 3000)) return false;
        auto next = client();
        const bool served = readReply(*next, 2000) == QByteArray("220 ZARP Plug-in\r\n");
        next->disconnectFromHost();
        return served && waitFor([&] { return soc.count() == 1; }, 3000);
    }
};

