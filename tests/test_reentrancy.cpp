// Boxes and questions run their own event loop: the session that opened one may end
// and the next client arrive before it closes. Neither may suffer for it.
#include "platform/clock.h"
#include "upstream_fixture.h"

namespace {
const QByteArray kGreeting = "220 ZARP Plug-in\r\n";
}

class Reentrancy : public Upstream {
protected:
    std::unique_ptr<QTcpSocket> next;

    // The client hangs up and another one is greeted, all while a window is open.
    std::function<void()> switchClients() {
        return [this] {
            c->disconnectFromHost();
            ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
            next = client();
            ASSERT_EQ(readReply(*next), kGreeting);
        };
    }
};

TEST_F(Reentrancy, BoxOfAnEndedSessionLeavesTheNextClientAlone) {
    QTcpServer dead;
    ASSERT_TRUE(listenLoopback(dead));
    configuracao().portaSmtp = dead.serverPort();
    dead.close();
    ui.duringBox = switchClients();
    message();
    ASSERT_TRUE(next);
    waitFor([] { return false; }, 100);
    EXPECT_EQ(next->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(say(*next, "EHLO outro\r\n").endsWith("250 8BITMIME\r\n"));
}

TEST_F(Reentrancy, NewClientSpeakingWhileAQuestionIsOpenIsAnswered) {
    ui.duringQuestion = [this] {
        switchClients()();
        next->write("EHLO outro\r\n");
        waitFor([] { return false; }, 50);
    };
    say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
    say(*c, "RCPT TO:<desconhecido@x.pt>\r\n");
    say(*c, "DATA\r\n");
    c->write(kText + "\r\n.\r\n");
    ASSERT_TRUE(waitFor([&] { return next != nullptr; }));
    EXPECT_TRUE(readReply(*next).endsWith("250 8BITMIME\r\n"));
    EXPECT_EQ(srv.connections, 0);
}

TEST_F(Reentrancy, LimitPromptAnsweredAfterTheClientLeftSendsAndCountsNothing) {
    Clock::fix(QDateTime(QDate(2026, 12, 8), QTime(12, 0)));
    configuracao().enderecoZarp = QStringLiteral("127.0.0.1");
    configuracao().portaZarp = srv.port();
    configuracao().maxZarp = 50;
    for (const QByteArray& r : kRcpts) gravarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kSempre});
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Data ZARP"), QStringLiteral("8-12-2026"));
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Hoje ZARP"), QStringLiteral("50"));
    engine->setAssinar([](QByteArray t, const Mensagem&) { return t; });
    ui.promptAnswers = {true};
    ui.duringQuestion = switchClients();
    message();
    Clock::fix(std::nullopt);
    EXPECT_EQ(srv.connections, 0);
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Hoje ZARP")), QStringLiteral("50"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(say(*next, "EHLO outro\r\n").endsWith("250 8BITMIME\r\n"));
}

TEST_F(Reentrancy, ResetAfterAnRsetKeepsTheSentNoticeWhole) {
    ASSERT_EQ(message(), srv.textReply);
    EXPECT_EQ(say(*c, "RSET\r\n"), QByteArray("250 OK\r\n"));
    c->write("QUIT\r\n");
    ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem enviada para o(s) seguinte(s) destinatário(s):")))
        << trace.text().toStdString();
}
