// The checks the relay runs by itself, and what the tray, the trace and the notice say of them.
#include <QAction>
#include <QProcess>
#include <QTcpServer>

#include "cert_fixture.h"
#include "certs/issuer_table.h"
#include "engine_fixture.h"
#include "platform/clock.h"
#include "relay/startup.h"
#include "script_server.h"
#include "ui/health_report.h"
#include "ui/state_icon.h"

namespace {
// Icons are rendered at 16 by 16 in one pixel format, so two icons can be compared pixel by pixel.
QImage imagem(const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

// A renewal of Ana's certificate by the development CA, valid far past the first one.
void renovar(const QString& pasta) {
    const QString ext = pasta + QStringLiteral("/ext.cnf");
    QFile f(ext);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The extensions give the renewed certificate a signing key usage, email protection and the
    // same mail address as before.
    f.write("keyUsage = critical,digitalSignature\nextendedKeyUsage = emailProtection\nsubjectAltName = email:ana@origem.pt\n");
    f.close();
    const QString csr = pasta + QStringLiteral("/ana.csr"), crt = pasta + QStringLiteral("/renovada.crt");
    QProcess p;
    // The request reuses the existing key, so only the certificate changes.
    p.execute(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), devca::path(QStringLiteral("ana.key")),
                                          QStringLiteral("-subj"), QStringLiteral("/CN=Ana Renovada"), QStringLiteral("-out"), csr});
    // The intermediate CA signs it with a fixed serial for 20000 days, about 54 years.
    p.execute(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                                          devca::path(QStringLiteral("inter.crt")), QStringLiteral("-CAkey"), devca::path(QStringLiteral("inter.key")),
                                          QStringLiteral("-set_serial"), QStringLiteral("0x5E5E01"), QStringLiteral("-days"), QStringLiteral("20000"),
                                          QStringLiteral("-extfile"), ext, QStringLiteral("-out"), crt});
    QFile c(crt), k(devca::path(QStringLiteral("ana.key")));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly));
    // The certificate followed by its key is written as one PEM file into the "My" store folder,
    // next to the original.
    QFile pem(CertificateComponent().storeFolder(QStringLiteral("My")) + QStringLiteral("/renovada.pem"));
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    pem.write(c.readAll() + k.readAll());
}
}  // namespace

class Checks : public EngineTest {
protected:
    CertificateComponent certs;
    MainWindow window{trace};
    std::unique_ptr<Verificacoes> v;
    int runs = 0;

    void SetUp() override {
        EngineTest::SetUp();
        // The callback reports whether the engine is serving a mail client right now; the checks
        // use it to hold off.
        v = std::make_unique<Verificacoes>(certs, [this] { return engine->sessao().aEnviar; });
        // A time limit of 3000 ms keeps a stalled check short.
        v->setTempoLimite(3000);
        // runs counts finished runs, which verificar() and the tests wait on.
        QObject::connect(v.get(), &Verificacoes::concluidas, [this] { ++runs; });
        ligarVerificacoes(*v, window, ui, trace);
    }
    void TearDown() override {
        // The clock is released after each test, so a fixed time does not carry into the next one.
        Clock::fix(std::nullopt);
        EngineTest::TearDown();
    }

    void servidor(quint16 porta, const QString& seguranca = QStringLiteral("Nenhuma")) {
        configuracao().enderecoSmtp = QStringLiteral("127.0.0.1");
        configuracao().portaSmtp = porta;
        configuracao().segurancaSmtp = seguranca;
    }

    // One whole run; its faults.
    QStringList verificar() {
        // Waits up to 8 s for runs to pass its value from before the call, then returns that run's
        // faults.
        const int antes = runs;
        v->verificarAgora();
        EXPECT_TRUE(waitFor([&] { return runs > antes; }, 8000));
        return v->faltas();
    }

    QString dica() { return window.tray().icon().toolTip(); }
    // The warning icon is detected by comparing pixels with iconeAviso().
    bool iconeAviso() { return imagem(window.tray().icon().icon()) == imagem(::iconeAviso()); }
};

// Twelve days before Ana's certificate ends: the banner, the tooltip's line, the third
// picture and one notice. Renewed, and the clock past the old one's end: all cleared.
TEST_F(Checks, AnExpiringCertificateStandsUntilItIsRenewed) {
    // One script server stands in for both the SMTP server and the ZARP proxy, so it counts
    // connections to both.
    ScriptServer srv;
    servidor(srv.port());
    configuracao().enderecoZarp = QStringLiteral("127.0.0.1");
    configuracao().portaZarp = srv.port();
    configuracao().segurancaZarp = QStringLiteral("Nenhuma");
    devca::hierarquia();
    criarTabelaEmissores();
    devca::instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    // The clock is fixed twelve days before the installed certificate ends.
    Clock::fix(QDateTime(QDate(2069, 12, 20), QTime(0, 0), Qt::UTC));
    const QString linha = QStringLiteral("Certificado de Ana Teste expira dentro de 12 dias");
    EXPECT_EQ(verificar(), QStringList{linha});
    EXPECT_EQ(srv.connections, 2) << "the user's server and, with a certificate, the service's proxy";
    EXPECT_TRUE(trace.text().contains(QStringLiteral("«««\r\n") + linha)) << trace.text().toStdString();
    // The tooltip is the window title followed by one line per fault.
    EXPECT_EQ(dica(), window.windowTitle() + u'\n' + linha);
    EXPECT_TRUE(iconeAviso());
    EXPECT_EQ(ui.captions, QStringList{linha});
    // A second run with the same fault must add no further notice.
    verificar();
    EXPECT_EQ(ui.captions, QStringList{linha}) << "the notice says it once";

    QTemporaryDir pasta;
    renovar(pasta.path());
    // The clock is moved past the old certificate's end. No fault appears, so the check must have
    // found the renewed certificate.
    Clock::fix(QDateTime(QDate(2070, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(verificar(), QStringList());
    EXPECT_EQ(dica(), window.windowTitle());
    EXPECT_FALSE(iconeAviso());
    // With no fault left, the tray shows iconeEstado(true).
    EXPECT_EQ(imagem(window.tray().icon().icon()), imagem(iconeEstado(true)));
}

// Each server fault has its own line; a good server clears it; "Verificar agora" says so in a box.
TEST_F(Checks, EachServerFaultHasItsLineAndAGoodServerClearsIt) {
    // A port that was listened on and then closed gives a refused connection.
    QTcpServer fechado;
    listenLoopback(fechado);
    const quint16 livre = fechado.serverPort();
    fechado.close();
    servidor(livre);
    EXPECT_EQ(verificar(), QStringList{QStringLiteral("Servidor SMTP inacessível: ligação recusada")});
    ScriptServer recusa;
    recusa.greeting = "554 5.3.2 fechado\r\n";
    servidor(recusa.port());
    EXPECT_EQ(verificar(), QStringList{QStringLiteral("Servidor SMTP inacessível: o servidor respondeu 554 5.3.2 fechado")});
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    ScriptServer expirado;
    // The root is installed so that the certificate's expiry, and nothing else, is what the
    // STARTTLS check reports.
    expirado.useTls(ScriptServer::Tls::StartTls, QStringLiteral(TESTS_DIR "/data/tls/expired.pem"));
    servidor(expirado.port(), QStringLiteral("STARTTLS"));
    const QStringList tls = verificar();
    ASSERT_EQ(tls.size(), 1);
    EXPECT_TRUE(tls[0].startsWith(QStringLiteral("Servidor SMTP inacessível: ")) && tls[0].contains(QStringLiteral("expir"))) << tls[0].toStdString();
    EXPECT_EQ(dica(), window.windowTitle() + u'\n' + tls[0]);
    EXPECT_TRUE(iconeAviso());

    ScriptServer bom;
    servidor(bom.port());
    // The menu action at index 4 is "Verificar agora"; its result arrives as a box.
    window.menu().menuConfiguracoes[4]->trigger();
    ASSERT_TRUE(waitFor([&] { return !ui.boxes.isEmpty(); }, 8000));
    EXPECT_TRUE(ui.boxes.last().text.contains(QStringLiteral("em ordem"))) << ui.boxes.last().text.toStdString();
    EXPECT_TRUE(v->faltas().isEmpty());
    EXPECT_EQ(dica(), window.windowTitle());
    EXPECT_FALSE(iconeAviso());
}

// A mail client being served holds the checks off, including one that had begun: the
// client is served as usual, and the checks run once its session is over.
TEST_F(Checks, NoCheckRunsWhileAMessageIsBeingServed) {
    ScriptServer lento;
    // A server that never greets keeps the started check hanging.
    lento.greeting = ScriptServer::kSilent;
    servidor(lento.port());
    v->verificarAgora();
    ASSERT_TRUE(waitFor([&] { return lento.connections == 1; }));
    auto c = client();
    ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    // The engine now reports a client in session, which is what holds the checks.
    ASSERT_TRUE(engine->sessao().aEnviar);
    ScriptServer bom;
    servidor(bom.port());
    // The predicate is always false, so this simply waits 2.5 s.
    waitFor([] { return false; }, 2500);
    EXPECT_FALSE(v->aCorrer()) << "the run under way stopped";
    EXPECT_EQ(bom.connections, 0) << "nothing starts while the client is served";
    EXPECT_EQ(runs, 0);
    // The client is served as usual while the checks wait.
    EXPECT_EQ(say(*c, "EHLO x\r\n").left(4), QByteArray("250-"));
    EXPECT_EQ(say(*c, "QUIT\r\n"), QByteArray("221 Bye\r\n"));
    ASSERT_TRUE(waitDisconnected(*c));
    // Once the client disconnects, exactly one run completes, against the good server.
    ASSERT_TRUE(waitFor([&] { return runs == 1; }, 8000));
    EXPECT_EQ(bom.connections, 1);
    EXPECT_TRUE(v->faltas().isEmpty());
}

// With the built-in placeholder the first run says so and offers the settings; once a
// server is set, nothing; unattended, only the banner.
TEST_F(Checks, TheFirstRunWithoutAServerSaysSo) {
    // kServidorSmtpOmissao is the built-in placeholder, which the checks treat as no server set.
    configuracao().enderecoSmtp = kServidorSmtpOmissao;
    // Run unattended (false), it writes only the trace line and asks nothing.
    primeiraExecucao(window, ui, trace, false);
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("«««\r\nO servidor SMTP ainda não está configurado.")));
    EXPECT_TRUE(ui.questions.isEmpty());
    // Run attended, it asks one question naming the settings path.
    primeiraExecucao(window, ui, trace, true);  // answered No
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].contains(QStringLiteral("Configurações » Servidores"))) << ui.questions[0].toStdString();
    EXPECT_EQ(verificar(), QStringList{kSemServidor});
    // The trace is cleared so the last check sees only what the next run writes.
    engine->cmdLimpar_Click();
    configuracao().enderecoSmtp = QStringLiteral("smtp.exemplo.pt");
    // With a real address set, no question is asked and no line is written.
    primeiraExecucao(window, ui, trace, true);
    EXPECT_EQ(ui.questions.size(), 1);
    EXPECT_FALSE(trace.text().contains(kSemServidor));
}
