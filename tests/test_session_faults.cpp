// Client behaviour that used to put the replay out of step, grow without bound, freeze
// the relay or be turned away, driven over loopback as a client would.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <netinet/in.h>
#include <sys/socket.h>

#include "upstream_fixture.h"

namespace {
int count(const QByteArray& replies, const QByteArray& line) { return static_cast<int>(replies.count(line)); }
}  // namespace

TEST_F(Upstream, BareLineBreakInACommandIsRefusedAndNeverReplayed) {
    say(*c, "EHLO cliente\r\n");
    say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
    EXPECT_EQ(say(*c, "RCPT TO:<a@x.pt>\nRCPT TO:<intruso@x.pt>\r\n"), QByteArray("500 ERRO\r\n"));
    EXPECT_EQ(say(*c, "RCPT TO:<b@x.pt>\rRCPT TO:<intruso@x.pt>\r\n"), QByteArray("500 ERRO\r\n"));
    EXPECT_EQ(say(*c, "RCPT TO:<a@x.pt>\r\n"), QByteArray("250 OK\r\n"));
    say(*c, "DATA\r\n");
    c->write(kText + "\r\n.\r\n");
    EXPECT_EQ(answerOrClose(), srv.textReply);
    EXPECT_EQ(say(*c, "NOOP\nMAIL FROM:<intruso@x.pt>\r\n"), QByteArray("500 ERRO\r\n"));  // once joined too
    EXPECT_EQ(srv.lines, QList<QByteArray>({"EHLO cliente\r\n", "MAIL FROM:<eu@origem.pt>\r\n", "RCPT TO:<a@x.pt>\r\n",
                                            "DATA\r\n"}));
    EXPECT_EQ(srv.texts.size(), 1);
}

// A new EHLO takes the place of the recorded one; the AUTH keyword is found in any case.
TEST_F(Upstream, RepeatedGreetingIsReplayedOnceBeforeTheCredentials) {
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");
    srv.ehlo = "250-roteiro\r\n250 auth plain login\r\n";
    say(*c, "EHLO primeiro\r\n");
    say(*c, "AUTH PLAIN AGFuYQBzZWdyZWRv\r\n");
    say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
    say(*c, "RSET\r\n");
    say(*c, "EHLO segundo\r\n");
    ASSERT_EQ(message({}, false), srv.textReply) << trace.text().toStdString();
    EXPECT_EQ(srv.lines.mid(0, 3), QList<QByteArray>({"EHLO segundo\r\n", "AUTH PLAIN AGFuYQBzZWdyZWRv\r\n",
                                                      "MAIL FROM:<eu@origem.pt>\r\n"}));
    quit();

    // "auth" inside the server's name is no AUTH extension.
    srv.ehlo = "250-oauth.exemplo.pt\r\n250 8BITMIME\r\n";
    c = client();
    readReply(*c);
    EXPECT_EQ(message(), srv.textReply);
}

TEST_F(Upstream, OneMessageRecordsAtMostAThousandLines) {
    say(*c, "EHLO cliente\r\n");
    say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
    QByteArray burst;
    for (int i = 0; i < 1100; ++i) burst += "RCPT TO:<r" + QByteArray::number(i) + "@x.pt>\r\n";
    c->write(burst);
    QByteArray replies;
    waitFor([&] { replies += c->readAll(); return replies.count("\r\n") >= 1100; }, 10000);
    EXPECT_EQ(count(replies, "250 OK\r\n"), 998);
    EXPECT_EQ(count(replies, "452 "), 102);
    EXPECT_EQ(engine->sessao().cliente.comandos.size(), 1000);
    EXPECT_EQ(say(*c, "DATA\r\n").left(4), QByteArray("452 "));
    EXPECT_EQ(say(*c, "QUIT\r\n"), QByteArray("221 Bye\r\n"));
    EXPECT_TRUE(nextClientServedAtOnce());
}

// Outside the message text, what the client sends ahead is never held beyond 64 KiB.
TEST_F(Upstream, PendingClientInputIsBounded) {
    srv.textReply = ScriptServer::kSilent;
    say(*c, "EHLO cliente\r\n");
    say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
    say(*c, "RCPT TO:<a@x.pt>\r\n");
    say(*c, "DATA\r\n");
    c->write(kText + "\r\n.\r\n");
    ASSERT_TRUE(waitFor([&] { return srv.texts.size() == 1; }));
    for (int i = 0; i < 8; ++i) c->write(QByteArray(16 * 1024, 'X'));  // no CR LF, while the server thinks
    EXPECT_TRUE(waitDisconnected(*c));
    EXPECT_TRUE(trace.text().contains(QStringLiteral("demasiado longa"))) << trace.text().toStdString();
    EXPECT_TRUE(nextClientServedAtOnce());
}

// The pause before each reply lets the rest of the program run; replies keep their order.
TEST_F(Upstream, PauseBeforeRepliesDoesNotFreezeTheRelay) {
    restartWith(EngineOptions{100, 60000, 60000, 60000});
    QByteArray burst;
    for (int i = 0; i < 10; ++i) burst += "NOOP\r\n";
    burst += "MAIL FROM:<eu@origem.pt>\r\n";
    c->write(burst);
    c->flush();
    auto other = client();
    EXPECT_EQ(readReply(*other), QByteArray("500 ERRO\r\n"));
    QByteArray got = c->readAll();
    EXPECT_LT(count(got, "\r\n"), 11) << "every reply was out before another client was answered";
    waitFor([&] { got += c->readAll(); return count(got, "\r\n") >= 11; });
    EXPECT_EQ(got, QByteArray(10 * 8, ' ').replace("        ", "250 OK\r\n") + "250 OK\r\n");
}

// A mail client that empties its outbox connects again right after its QUIT, before
// the relay has given its last reply and reset; the server's answer to QUIT is not waited for.
TEST_F(Upstream, ClientThatComesWhileTheSessionEndsIsGreeted) {
    restartWith(EngineOptions{200, 60000, 60000, 60000});
    for (const bool silencioso : {false, true}) {
        if (silencioso) srv.respond = [](const QByteArray& l) { return l.startsWith("QUIT") ? ScriptServer::kSilent : QByteArray(); };
        ASSERT_EQ(message(), srv.textReply);
        c->write("QUIT\r\n");
        ASSERT_TRUE(waitFor([&] { return srv.lines.last() == "QUIT\r\n"; }));
        QElapsedTimer t;
        t.start();
        auto next = client();
        EXPECT_EQ(readReply(*next, 5000), QByteArray("220 ZARP Plug-in\r\n")) << silencioso;
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(readUntilClosed(*c), QByteArray("221-Bye ZARP\r\n221 Bye\r\n"));
        EXPECT_EQ(say(*next, "EHLO outra\r\n").right(14), QByteArray("250 8BITMIME\r\n"));
        c = std::move(next);
    }
}

// A client that pipelines without end is answered in turn, and every other client is
// answered meanwhile; the trace keeps one line for the commands past the limit.
TEST_F(Upstream, PipelinedFloodLeavesOtherClientsAnswered) {
    say(*c, "EHLO cliente\r\n");
    QByteArray flood;
    for (int i = 0; i < 100000; ++i) flood += "NOOP\r\n";
    c->write(flood);
    QByteArray got;
    qint64 slowest = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; (i < 5 || count(got, "\r\n") < 100000) && total.elapsed() < 60000; ++i) {
        QElapsedTimer t;
        t.start();
        auto other = client();
        ASSERT_EQ(readAtLeast(*other, 10, 2000), QByteArray("500 ERRO\r\n")) << trace.text().left(3000).toStdString() << ui.boxes.size();
        slowest = std::max(slowest, t.elapsed());
        got += c->readAll();
    }
    EXPECT_LT(slowest, 1000);
    EXPECT_EQ(count(got, "250 OK\r\n"), 999);
    EXPECT_EQ(count(got, "452 4.5.3 Demasiados comandos nesta mensagem\r\n"), 100000 - 999);
    EXPECT_EQ(trace.text().count(QStringLiteral("comandos recusados")), 1);
    EXPECT_TRUE(trace.text().contains(QStringLiteral("99001 comandos recusados")));
    EXPECT_LT(trace.text().size(), 64 * 1024);
}

// Bytes that never make a line do not keep a session alive: the client hears why it ends.
TEST_F(Upstream, CommandThatNeverEndsTimesOut) {
    EngineOptions opcoes{0};
    opcoes.commandTimeoutMs = 400;
    restartWith(opcoes);
    say(*c, "EHLO cliente\r\n");
    QElapsedTimer t;
    t.start();
    QByteArray got;
    while (c->state() == QAbstractSocket::ConnectedState && t.elapsed() < 5000) {
        c->write("x");
        c->flush();
        waitFor([&] { got += c->readAll(); return false; }, 100);
    }
    got += readUntilClosed(*c);
    EXPECT_EQ(got, QByteArray("421 4.4.2 Tempo esgotado\r\n"));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(nextClientServedAtOnce());
}

// The time-out of the text counts from the last bytes that went out, not from when the
// whole text was queued: a big message over a slow link is not cut off.
TEST_F(Upstream, SlowLinkKeepsTheTextAlive) {
    restartWith(EngineOptions{0, 60000, 300, 60000});
    srv.slowReadMs = 20;
    QByteArray text = "Subject: grande\r\n\r\n";
    while (text.size() < 3 * 1024 * 1024) text += QByteArray(998, 'x') + "\r\n";
    EXPECT_EQ(message({}, true, text.chopped(2)), srv.textReply) << trace.text().left(300).toStdString();
    EXPECT_EQ(srv.texts.size(), 1);
}

// A client that pipelines and never reads its replies is not read either: what the relay
// holds for it stays bounded, and every line is answered once it reads.
TEST_F(Upstream, ClientThatDoesNotReadItsRepliesIsNotReadEither) {
    c->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int pequeno = 8192;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
    const sockaddr_in a = enderecoLocal(port);
    ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    const int linhas = 300000;
    QByteArray saida = "EHLO cliente\r\n";
    for (int i = 0; i < linhas; ++i) saida += "NOOP\r\n";
    qsizetype enviado = 0;
    auto empurrar = [&] {
        for (ssize_t n; enviado < saida.size() &&
                        (n = ::send(s, saida.constData() + enviado, static_cast<size_t>(saida.size() - enviado),
                                    MSG_NOSIGNAL | MSG_DONTWAIT)) > 0;)
            enviado += n;
    };
    auto recusados = [&] {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) comandos recusados")).match(trace.text());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    waitFor([&] { empurrar(); return false; }, 2000);
    EXPECT_LT(recusados(), linhas / 2) << "the relay went on reading a client that does not read";
    QByteArray ouvido;
    waitFor([&] {
        empurrar();
        char b[65536];
        for (ssize_t n; (n = ::recv(s, b, sizeof b, MSG_DONTWAIT)) > 0;) ouvido.append(b, n);
        return count(ouvido, "\r\n") >= linhas + 7;
    }, 60000);
    EXPECT_EQ(count(ouvido, "\r\n"), linhas + 7) << "the greeting, EHLO's six lines and one reply a line";
    EXPECT_EQ(recusados(), linhas - 999);
    ::close(s);
}
