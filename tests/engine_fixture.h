#pragma once
// A relay engine on a free loopback port with scripted answers, and raw clients for it.
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

#include "relay/relay_engine.h"
#include "scripted_interface.h"
#include "support.h"

class EngineTest : public ::testing::Test {
protected:
    TempHome home;
    SocketArray soc;
    ScriptedInterface ui;
    Trace trace;
    std::unique_ptr<RelayEngine> engine;
    quint16 port = 0;

    void SetUp() override {
        configuracao() = Configuracao{};
        engine = std::make_unique<RelayEngine>(soc, ui, trace, EngineOptions{0});
        engine->cmdLimpar_Click();
        engine->escutar(0);
        port = soc.localPort(0);
    }

    void TearDown() override { configuracao() = Configuracao{}; }

    // A connected raw client.
    std::unique_ptr<QTcpSocket> client() {
        auto c = std::make_unique<QTcpSocket>();
        c->connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(c->waitForConnected(3000));
        return c;
    }

    // Reads until the client holds at least n bytes, or the time is up.
    static QByteArray readAtLeast(QTcpSocket& c, qsizetype n, int ms = 3000) {
        QByteArray got;
        waitFor([&] {
            got += c.readAll();
            return got.size() >= n;
        }, ms);
        return got;
    }

    static bool waitDisconnected(QTcpSocket& c, int ms = 3000) {
        return waitFor([&] { return c.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
};

// Reads one complete SMTP reply (continuation lines up to the final line).
inline QByteArray readReply(QTcpSocket& c, int ms = 3000) {
    QByteArray got;
    auto complete = [&got] {
        if (!got.endsWith("\r\n")) return false;
        const qsizetype previous = got.lastIndexOf("\r\n", got.size() - 3);
        const qsizetype start = previous < 0 ? 0 : previous + 2;
        return got.size() - start >= 4 && got[start + 3] == ' ';
    };
    waitFor([&] {
        got += c.readAll();
        return complete();
    }, ms);
    return got;
}

// Sends one command and returns the reply to it.
inline QByteArray say(QTcpSocket& c, const QByteArray& line) {
    c.write(line);
    c.flush();
    return readReply(c);
}
