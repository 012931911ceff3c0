// Real mail clients (swaks and Python's smtplib) hold their whole session with the relay.
#include <QProcess>

#include "engine_fixture.h"
#include "settings/contacts.h"

namespace {
const QList<const char*> kRecipients = {"x@destino.pt", "y@destino.pt", "z@destino.pt"};
}

class RealClients : public EngineTest {
protected:
    QList<qint16> decisions;

    void SetUp() override {
        EngineTest::SetUp();
        for (const char* r : kRecipients) criarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kNunca});
        // Stands in for the upstream server: accepts the message, then the QUIT.
        engine->setEncaminhar([this](qint16 r) {
            decisions.append(r);
            soc.sendData(1, "250 2.0.0 aceite\r\n");
        });
    }

    // Runs the client to its end, answering its QUIT the way a server would.
    void run(QProcess& p) {
        const bool done = waitFor([&] {
            if (engine->pendingInput().toUpper().startsWith("QUIT") && soc.count() > 1) {
                comandos = engine->sessao().cliente.comandos;
                mensagem = engine->sessao().cliente.mensagem;
                soc.sendData(1, "221 Bye\r\n");
                engine->Reiniciar();
            }
            return p.state() == QProcess::NotRunning;
        }, 20000);
        ASSERT_TRUE(done);
        output = p.readAllStandardOutput() + p.readAllStandardError();
    }

    QList<QByteArray> comandos;
    QByteArray mensagem;
    QByteArray output;
};

TEST_F(RealClients, SwaksWithAuthLoginAndThreeRecipients) {
    QProcess p;
    p.start(QStringLiteral("swaks"),
            {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
             QStringLiteral("--from"), QStringLiteral("ana@origem.pt"), QStringLiteral("--to"),
             QStringLiteral("x@destino.pt,y@destino.pt,z@destino.pt"), QStringLiteral("--auth"), QStringLiteral("LOGIN"),
             QStringLiteral("--auth-user"), QStringLiteral("ana"), QStringLiteral("--auth-password"),
             QStringLiteral("segredo"), QStringLiteral("--header"), QStringLiteral("Subject: pontos"),
             QStringLiteral("--body"), QStringLiteral("primeira\n.comeca com ponto\n..dois pontos\n.")});
    run(p);
    EXPECT_EQ(p.exitCode(), 0) << output.constData();
    EXPECT_EQ(decisions, QList<qint16>({kSemZarp}));
    ASSERT_GE(comandos.size(), 9);
    EXPECT_TRUE(comandos[0].startsWith("EHLO "));
    EXPECT_EQ(comandos[1], QByteArray("AUTH LOGIN\r\n"));
    EXPECT_EQ(comandos[2], QByteArray("YW5h\r\n"));
    EXPECT_EQ(comandos[3], QByteArray("c2VncmVkbw==\r\n"));
    EXPECT_EQ(comandos[4], QByteArray("MAIL FROM:<ana@origem.pt>\r\n"));
    EXPECT_EQ(comandos.mid(5, 3), QList<QByteArray>({"RCPT TO:<x@destino.pt>\r\n", "RCPT TO:<y@destino.pt>\r\n",
                                                    "RCPT TO:<z@destino.pt>\r\n"}));
    EXPECT_EQ(comandos[8], QByteArray("DATA\r\n"));
    EXPECT_TRUE(mensagem.contains("\r\n\r\nprimeira\r\n..comeca com ponto\r\n...dois pontos\r\n..\r\n"))
        << mensagem.constData();
    EXPECT_TRUE(mensagem.endsWith("\r\n.\r\n"));
    EXPECT_FALSE(mensagem.contains("\n\n"));
    EXPECT_FALSE(trace.text().contains(QStringLiteral("c2VncmVkbw")));
}

TEST_F(RealClients, PythonSmtplibInLowerCaseWithAuthPlain) {
    const QByteArray script = QStringLiteral(R"(
import smtplib, sys
s = smtplib.SMTP('127.0.0.1', %1, timeout=10)
s.login('ana', 'segredo')
s.sendmail('ana@origem.pt', ['x@destino.pt', 'y@destino.pt', 'z@destino.pt'],
           b'Subject: pontos\r\n\r\nprimeira\r\n.comeca\r\n..dois\r\n.\r\nfim')
s.quit()
)").arg(port).toUtf8();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    run(p);
    EXPECT_EQ(p.exitCode(), 0) << output.constData();
    EXPECT_EQ(decisions, QList<qint16>({kSemZarp}));
    EXPECT_EQ(mensagem, QByteArray("Subject: pontos\r\n\r\nprimeira\r\n..comeca\r\n...dois\r\n..\r\nfim\r\n.\r\n"));
    ASSERT_GE(comandos.size(), 2);
    EXPECT_TRUE(comandos[0].startsWith("ehlo "));
    EXPECT_TRUE(comandos[1].startsWith("AUTH PLAIN "));
    EXPECT_EQ(comandos.mid(2), QList<QByteArray>({"mail FROM:<ana@origem.pt> size=52\r\n", "rcpt TO:<x@destino.pt>\r\n",
                                                  "rcpt TO:<y@destino.pt>\r\n", "rcpt TO:<z@destino.pt>\r\n", "data\r\n"}));
}
