// The listener, the one-session rule and the session reset, over real loopback sockets.
#include <QDirIterator>
#include <QFile>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>

#include "engine_fixture.h"
#include "platform/paths.h"

namespace {
const QByteArray k220("220 ZARP Plug-in\r\n");
const QByteArray k500("500 ERRO\r\n");
}  // namespace

using Listener = EngineTest;

TEST_F(Listener, FirstClientIsGreetedAndOthersAreRefusedMeanwhile) {
    auto first = client();
    EXPECT_EQ(readAtLeast(*first, k220.size()), k220);
    EXPECT_EQ(soc.count(), 2);
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("À escuta na porta 25...\r\n\r\nControlo(0)\r\nLocal: 127.0.0.1 : %1\r\nRemoto: 127.0.0.1 : %2\r\n")
                                            .arg(port).arg(first->localPort())));
    EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nCriado Socket (1)\r\nDo Cliente: 127.0.0.1 : %1").arg(first->localPort())));
    EXPECT_EQ(ui.captions.value(0), QStringLiteral("A enviar mensagem..."));
    EXPECT_TRUE(ui.visible);
    EXPECT_EQ(engine->sessao().indiceServidor, 2);
    EXPECT_TRUE(engine->sessao().aEnviar);

    for (int i = 0; i < 3; ++i) {
        auto other = client();
        EXPECT_EQ(readAtLeast(*other, k500.size()), k500);
        EXPECT_TRUE(waitDisconnected(*other));
        EXPECT_EQ(other->readAll(), QByteArray());
        if (i == 0) {
            EXPECT_TRUE(trace.text().endsWith(QStringLiteral("\r\nO Zarp Plug-in está a ser utilizado\r\nEsta conexão não vai ser aceite")));
        }
    }
    // Refusals in a row share one line.
    EXPECT_TRUE(trace.text().endsWith(QStringLiteral("\r\nO Zarp Plug-in está a ser utilizado\r\n3 conexões não foram aceites")))
        << trace.text().toStdString();
    EXPECT_EQ(trace.text().count(QStringLiteral("utilizado")), 1);
    EXPECT_EQ(soc.count(), 2);
    EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
    first->write("x");
    EXPECT_TRUE(first->waitForBytesWritten(1000));
    waitFor([] { return false; }, 100);
    EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(soc.state(1), SocketArray::Connected);
}

TEST_F(Listener, ClientThatHangsUpEndsTheSessionAndTheNextIsServed) {
    auto first = client();
    ASSERT_EQ(readAtLeast(*first, k220.size()), k220);
    first->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    EXPECT_EQ(engine->sessao().indiceServidor, 0);
    EXPECT_FALSE(ui.visible);
    EXPECT_EQ(trace.text(), QStringLiteral("Mensagem não enviada.\r\nÀ escuta na porta 25...\r\n"));
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Mensagem não enviada!")));
    auto next = client();
    EXPECT_EQ(readAtLeast(*next, k220.size()), k220);
}

TEST_F(Listener, SessionThatWasNeverResetRefusesInsteadOfHanging) {
    engine->sessao().indiceServidor = 2;
    auto c = client();
    EXPECT_EQ(readAtLeast(*c, k500.size()), k500);
    EXPECT_TRUE(waitDisconnected(*c));
    EXPECT_EQ(soc.count(), 1);
}

TEST_F(Listener, ResetWithArgumentKeepsTheClientAndClosesOnlyTheUpstream) {
    QTcpServer upstream;
    ASSERT_TRUE(upstream.listen(QHostAddress::LocalHost, 0));
    auto c = client();
    ASSERT_EQ(readAtLeast(*c, k220.size()), k220);
    soc.load(2);
    soc.setRemote(2, QStringLiteral("127.0.0.1"), upstream.serverPort());
    soc.connectToRemote(2);
    ASSERT_TRUE(waitFor([&] { return upstream.hasPendingConnections(); }));
    QTcpSocket* server = upstream.nextPendingConnection();
    ASSERT_TRUE(waitFor([&] { return soc.state(2) == SocketArray::Connected; }));

    engine->Reiniciar(1);
    EXPECT_EQ(soc.count(), 2);
    EXPECT_TRUE(waitFor([&] { return server->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(c->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(soc.state(1), SocketArray::Connected);

    engine->Reiniciar();
    EXPECT_EQ(soc.count(), 1);
    EXPECT_TRUE(waitDisconnected(*c));
}

// Nothing of a session that was reset reaches the next client's message.
TEST_F(Listener, ResetSessionLeavesNothingToTheNextClient) {
    auto c = client();
    ASSERT_EQ(readAtLeast(*c, k220.size()), k220);
    for (const QByteArray& l : {QByteArray("EHLO x\r\n"), QByteArray("AUTH PLAIN AGEAYg==\r\n"),
                                QByteArray("MAIL FROM:<Ana@b.pt>\r\n"), QByteArray("RCPT TO:<a@x.pt>\r\n")})
        say(*c, l);
    configuracao().askCertificado = true;
    configuracao().nomeCertificado = QStringLiteral("Ana");
    configuracao().serieCertificado = QStringLiteral("01");
    engine->Reiniciar();
    EXPECT_TRUE(waitDisconnected(*c));
    EXPECT_TRUE(configuracao().nomeCertificado.isEmpty() && configuracao().serieCertificado.isEmpty());

    auto next = client();
    ASSERT_EQ(readAtLeast(*next, k220.size()), k220);
    EXPECT_EQ(say(*next, "MAIL FROM:<eu@b.pt>\r\n"), QByteArray("250 OK\r\n"));
    EXPECT_EQ(say(*next, "RCPT TO:<b@x.pt>\r\n"), QByteArray("250 OK\r\n"));
    EXPECT_EQ(engine->sessao().cliente.comandos, QList<QByteArray>({"MAIL FROM:<eu@b.pt>\r\n", "RCPT TO:<b@x.pt>\r\n"}));
    EXPECT_FALSE(engine->sessao().cliente.autenticado);
    EXPECT_EQ(engine->mensagem().listaDestinatarios, QByteArray("b@x.pt"));
    EXPECT_EQ(engine->mensagem().remetente, QByteArray("eu@b.pt"));
}

TEST_F(Listener, ResetKeepsTheAlertLinesAndSavesTheTraceWhenAsked) {
    configuracao().salvarLog = true;
    engine->cmdLimpar_Click();  // only the listening line: nothing saved
    const QString alert = QStringLiteral("«««\r\nMensagem não enviada.\r\nemail=a b@c\r\n»»»\r\n\r\n");
    trace.set(alert + QStringLiteral("À escuta na porta 25...\r\nC2P:\tEHLO x\r\n"));
    engine->Reiniciar();
    EXPECT_EQ(trace.text(), QStringLiteral("Mensagem não enviada.\r\nemail=a b@c\r\nÀ escuta na porta 25...\r\n"));

    QStringList logs;
    QDirIterator it(Paths::documentsLogFolder(), {QStringLiteral("Log_*.txt")});
    while (it.hasNext()) logs << it.next();
    ASSERT_EQ(logs.size(), 1);
    QFile f(logs.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected = QStringLiteral("Versao: %1.%2\r\nRev: %3\r\n")
                                    .arg(ZARP_VERSION_MAJOR).arg(ZARP_VERSION_MINOR).arg(ZARP_VERSION_REVISION)
                                    .toLatin1() +
                                (alert + QStringLiteral("À escuta na porta 25...\r\nC2P:\tEHLO x\r\n")).toLatin1();
    EXPECT_EQ(f.readAll(), expected);
}

TEST_F(Listener, UpstreamErrorIsReportedAndEndsTheSession) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    auto c = client();
    ASSERT_EQ(readAtLeast(*c, k220.size()), k220);
    soc.load(2);
    soc.setRemote(2, QStringLiteral("127.0.0.1"), deadPort);
    soc.connectToRemote(2);
    ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].title, QStringLiteral("ZARP Plug-in [Erro!]"));
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("Erro: 10061\r\nA conexão foi rejeitada!\r\n\r\n")));
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Problemas nas comunicações.\r\nErro: 10061")));
    EXPECT_TRUE(waitDisconnected(*c));
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Erro! Mensagem não Enviada!\r\n")));
}

// A port probe, or a client that gave up without a word, is gone before its close event
// comes: the client right behind it is held and greeted, never refused.
TEST_F(Listener, ClientRightBehindAProbeIsGreeted) {
    for (int i = 0; i < 20; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(probe.waitForConnected(3000));
        probe.disconnectFromHost();
        auto next = client();
        EXPECT_EQ(readReply(*next), k220) << "client " << i;
        next->disconnectFromHost();
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    }
}

// Out of descriptors, accepting fails; the listener tries again and the client that waited
// in the queue is served once some are free.
TEST_F(Listener, RunningOutOfDescriptorsOnlyDelaysTheNextClient) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    rlimit antes{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &antes), 0);
    rlimit pouco = antes;
    pouco.rlim_cur = std::min<rlim_t>(antes.rlim_cur, static_cast<rlim_t>(s) + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &pouco), 0);
    std::vector<int> ocupados;
    for (int d; (d = ::dup(s)) >= 0;) ocupados.push_back(d);
    const sockaddr_in a = enderecoLocal(port);
    ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    waitFor([] { return false; }, 500);  // the relay tries, and cannot take it
    EXPECT_EQ(soc.count(), 1);
    for (int d : ocupados) ::close(d);
    ::setrlimit(RLIMIT_NOFILE, &antes);
    QByteArray got;
    waitFor([&] {
        char b[64];
        const ssize_t n = ::recv(s, b, sizeof b, MSG_DONTWAIT);
        if (n > 0) got.append(b, static_cast<qsizetype>(n));
        return got.endsWith("\r\n");
    });
    EXPECT_EQ(got, k220);
    ::close(s);
}
