// The relay's windows, clicked as a person would on the offscreen platform, during real
// SMTP sessions over loopback.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "cert_fixture.h"
#include "certs/issuer_table.h"
#include "engine_fixture.h"
#include "modal_watch.h"
#include "platform/instance_channel.h"
#include "relay/zarp_signing.h"
#include "script_server.h"
#include "settings/contacts.h"
#include "ui/ask_dialog.h"
#include "ui/certificate_chooser.h"
#include "ui/countdown.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/qt_interface.h"
#include "ui/receipt_option.h"
#include "ui/send_question.h"

namespace {
// Polls the socket, adding each read to what was gathered, until done accepts it or the socket is
// unconnected, or ms runs out. The final readAll picks up bytes that came after the last poll.
QByteArray readAll(QTcpSocket& c, const std::function<bool(const QByteArray&)>& done, int ms) {
    QByteArray got;
    waitFor([&] {
        got += c.readAll();
        return done(got) || c.state() == QAbstractSocket::UnconnectedState;
    }, ms);
    return got + c.readAll();
}
}  // namespace

// The full relay with the Qt interface and the signing function built from certs. The upstream
// SMTP server and the signing destination are the same ScriptServer.
class Windows : public ::testing::Test {
protected:
    TempHome home;
    SocketArray soc;
    Trace trace;
    QtInterface ui;
    ScriptServer srv;
    CertificateComponent certs;
    std::unique_ptr<RelayEngine> engine;
    std::unique_ptr<QTcpSocket> c;
    QObject contexto;  // the test's own timers die with it

    void SetUp() override {
        // Configuration is global, so each test starts from defaults and TearDown resets it again.
        configuracao() = Configuracao{};
        configuracao().enderecoSmtp = configuracao().enderecoZarp = QStringLiteral("127.0.0.1");
        configuracao().portaSmtp = configuracao().portaZarp = srv.port();
        configuracao().enderecoMail = QStringLiteral("proxy@servico.pt");
        // The certificate, its hierarchy and the issuer table are installed before the engine so
        // the signing function has something to sign with.
        devca::instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
        devca::hierarquia();
        criarTabelaEmissores();
        engine = std::make_unique<RelayEngine>(soc, ui, trace, EngineOptions{0});
        engine->setAssinar(assinaturaZarp(certs, ui));
        engine->cmdLimpar_Click();
        // The port actually listened on is read back from soc.localPort(0) in send().
        engine->escutar(0);
    }
    void TearDown() override { configuracao() = Configuracao{}; }

    // A new client sends a whole message to these recipients and waits for nothing.
    void send(const QList<QByteArray>& rcpts) {
        // Any earlier client is dropped, and the relay must be back to one listening entry before
        // the next connection.
        if (c) c->abort();
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
        c = std::make_unique<QTcpSocket>();
        c->connectToHost(QStringLiteral("127.0.0.1"), soc.localPort(0));
        ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
        say(*c, "EHLO cliente\r\n");
        say(*c, "MAIL FROM:<ana@origem.pt>\r\n");
        for (const QByteArray& r : rcpts) say(*c, "RCPT TO:<" + r + ">\r\n");
        say(*c, "DATA\r\n");
        // The text and its closing dot are written without reading a reply. The reply is collected
        // by answer(), or by a test's own readAll.
        c->write("From: Ana <ana@origem.pt>\r\nSubject: janelas\r\n\r\ncorpo\r\n.\r\n");
    }
    // One reply line is enough: reading stops at the first CRLF at the end of what was gathered.
    QByteArray answer(int ms = 8000) {
        return readAll(*c, [](const QByteArray& g) { return g.endsWith("\r\n"); }, ms);
    }
};

TEST_F(Windows, SendQuestionListsTheRecipientsAndEachButtonHasItsOutcome) {
    criarContacto({QStringLiteral("Conhecido"), QStringLiteral("conhecido@x.pt"), kPerguntar});
    QStringList rows;
    auto click = [this, &rows](const QString& button) {
        // The handler records the table, checks the labels, and shows that the window's close box
        // leaves the dialog open. It then clicks the button whose text, mnemonic included, matches
        // the one asked for.
        quandoAberto<SendQuestion>(contexto, [&rows, button](SendQuestion& q) {
            rows.clear();
            // The header is singular for one recipient ("Destinatário") and plural for two
            // ("Destinatários").
            rows << q.fgP->horizontalHeaderItem(0)->text();
            for (int i = 0; i < q.fgP->rowCount(); ++i)
                rows << q.fgP->item(i, 0)->text() + QLatin1Char('|') + q.fgP->item(i, 1)->text();
            EXPECT_TRUE(q.lblVaiEnviar->isVisibleTo(&q) && !q.lblVaiRecibo->isVisibleTo(&q));
            q.close();  // the close box changes nothing
            EXPECT_TRUE(q.isVisible());
            for (QPushButton* b : {q.cmdSim, q.cmdNao, q.cmdCancelar})
                if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
        });
    };

    // "Não" sends plainly, straight to the recipient the client named.
    click(QStringLiteral("&Não"));
    send({"novo@x.pt"});
    EXPECT_EQ(answer(), srv.textReply);
    EXPECT_EQ(rows, QStringList({QStringLiteral("Destinatário"), QStringLiteral("novo@x.pt|")}));
    EXPECT_TRUE(srv.lines.contains("RCPT TO:<novo@x.pt>\r\n"));

    // "Sim" signs. The known contact shows its name and kPerguntar as "Perguntar", while the
    // unknown one shows its address and an empty second column. The message goes to the proxy
    // address once.
    click(QStringLiteral("&Sim"));
    send({"outro@x.pt", "conhecido@x.pt"});
    EXPECT_EQ(answer(), srv.textReply) << trace.text().toStdString();
    EXPECT_EQ(rows, QStringList({QStringLiteral("Destinatários"), QStringLiteral("outro@x.pt|"),
                                 QStringLiteral("Conhecido|Perguntar")}));
    EXPECT_EQ(srv.lines.count("RCPT TO:<proxy@servico.pt>\r\n"), 1);
    EXPECT_TRUE(srv.texts.last().contains("multipart/signed"));

    // "Cancelar" must end the session with 500 ERRO and nothing more. With a done test that never
    // succeeds, readAll runs until the relay closes or 5 s pass. No third text reaches srv.
    click(QStringLiteral("&Cancelar"));
    send({"x@y.pt"});
    EXPECT_EQ(readAll(*c, [](const QByteArray&) { return false; }, 5000), QByteArray("500 ERRO\r\n"));
    EXPECT_EQ(srv.texts.size(), 2);
}

TEST_F(Windows, CountdownLeftAloneSendsPlainlyAndCancelSendsNothing) {
    // With the relay inactive, sending goes through the countdown dialog.
    configuracao().estadoActivo = false;
    QStringList shown;
    auto* watch = new QTimer(&contexto);
    // Every 50 ms the watch notes the countdown's label whenever it differs from the last one
    // noted, so each second is recorded once.
    QObject::connect(watch, &QTimer::timeout, watch, [&shown] {
        auto* d = qobject_cast<Countdown*>(QApplication::activeModalWidget());
        if (d && (shown.isEmpty() || shown.last() != d->lbln->text())) shown << d->lbln->text();
    });
    watch->start(50);
    send({"a@x.pt"});
    // The countdown runs for about five seconds, so the wait is longer than the default 8000 ms.
    EXPECT_EQ(answer(9000), srv.textReply);
    // The lambda holds shown by reference, and contexto outlives this test body, so the timer must
    // go before shown does.
    delete watch;
    EXPECT_EQ(shown, QStringList({"5", "4", "3", "2", "1", "0"}));
    EXPECT_TRUE(srv.lines.contains("RCPT TO:<a@x.pt>\r\n"));

    // Cancelling the countdown answers 500 ERRO, and the recipient never reaches the server.
    quandoAberto<Countdown>(contexto, [](Countdown& d) { QTest::mouseClick(d.cmdCancelar, Qt::LeftButton); });
    send({"b@x.pt"});
    EXPECT_EQ(readAll(*c, [](const QByteArray&) { return false; }, 5000), QByteArray("500 ERRO\r\n"));
    EXPECT_FALSE(srv.lines.contains("RCPT TO:<b@x.pt>\r\n"));
}

// Two certificates qualify and none was chosen: the chooser opens during the send.
TEST_F(Windows, CertificateChosenDuringASendSignsThatMessage) {
    // A second qualifying certificate is installed, so no single one can be used without asking.
    devca::instalar(QStringLiteral("My"), QStringLiteral("ana2.pem"));
    ui.setCertificados(&certs);
    criarContacto({QStringLiteral("Sempre"), QStringLiteral("s@x.pt"), kSempre});
    quandoAberto<CertificateChooser>(contexto, [](CertificateChooser& d) {
        d.cmbCertificados->setCurrentIndex(d.cmbCertificados->findText(QStringLiteral("Ana Teste")));
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    });
    send({"s@x.pt"});
    EXPECT_EQ(answer(), srv.textReply) << trace.text().toStdString();
    EXPECT_EQ(configuracao().nomeCertificado, QStringLiteral("Ana Teste"));
    // chopped(3) removes the trailing ".\r\n" of the stored text before the signature is checked.
    // A status of 0 is taken as a good signature.
    const devca::Verified v = devca::verify(srv.texts.last().chopped(3));
    EXPECT_EQ(v.status, 0) << v.printed.constData();
}

TEST_F(Windows, QuestionTakenDownWithoutAnAnswerDoesNotSend) {
    // After 100 ms the dialogs are taken down without a button being pressed. sendQuestion must
    // then return 3.
    QTimer::singleShot(100, &contexto, [this] { ui.closeDialogs(); });
    EXPECT_EQ(ui.sendQuestion({{QStringLiteral("a@b.pt"), QString()}}, true), 3);
}

// While aEnviar reports a send in progress, each tested menu entry only shows the wait dialog,
// with cmdNao disabled, and no action runs.
TEST(MainWindow, MenuWhileSendingOnlySaysSoAndToggleTwiceReturns) {
    TempHome home;
    configuracao() = Configuracao{};
    Trace trace;
    MainWindow w(trace);
    QObject contexto;
    int acted = 0;
    bool sending = true;
    AccoesMenu a;
    a.aEnviar = [&sending] { return sending; };
    a.abrir = a.sair = a.contactos = [&acted] { ++acted; };
    a.alternarEstado = [&w, &acted] {
        ++acted;
        configuracao().estadoActivo = !configuracao().estadoActivo;
        w.actualizaEstado();
    };
    w.menu().setAccoes(a);
    // Index 2 is not triggered here.
    for (const int i : {0, 1, 3, 4, 5}) {
        bool noticed = false;
        quandoAberto<AskDialog>(contexto, [&noticed](AskDialog& d) {
            noticed = d.lblTexto->text() == QStringLiteral("A enviar mensagem...") &&
                      d.windowTitle() == QStringLiteral("ZARP Plug-in [ Aguarde... ]") && !d.cmdNao->isEnabled();
            QTest::mouseClick(d.cmdSim, Qt::LeftButton);
        });
        w.menu().zarpMenu[i]->trigger();
        EXPECT_TRUE(noticed) << i;
    }
    EXPECT_EQ(acted, 0);

    sending = false;
    // Nothing is written to the registry until actualizaEstado runs.
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Estado")), QString())
        << "the window writes the state only once the settings are loaded";
    w.actualizaEstado();
    // The state is the title, the toggle entry's text, the registry value, and one pixel of the
    // 16-pixel icon, so a change of icon is caught too.
    auto state = [&w] {
        return QStringList{w.windowTitle(), w.menu().zarpMenu[1]->text(),
                           lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Estado")),
                           QString::number(w.windowIcon().pixmap(16).toImage().pixel(12, 12))};
    };
    const QStringList before = state();
    EXPECT_EQ(before.mid(0, 3), QStringList({QStringLiteral("ZARP Plug-in [Activo]"), QStringLiteral("&Desactivar"),
                                             QStringLiteral("Activo")}));
    w.menu().zarpMenu[1]->trigger();
    const QStringList off = state();
    EXPECT_EQ(off.mid(0, 3), QStringList({QStringLiteral("ZARP Plug-in [Inactivo]"), QStringLiteral("&Activar"),
                                          QStringLiteral("Inactivo")}));
    EXPECT_NE(off[3], before[3]) << "the icon tells the state";
    w.menu().zarpMenu[1]->trigger();
    // Toggling twice must restore every part of the state, icon pixel included.
    EXPECT_EQ(state(), before);
}

// Without a system tray (as here) the window is never hidden out of reach.
TEST(MainWindow, WithoutATrayItStaysReachableAndHelpOpensTheManual) {
    TempHome home;
    configuracao() = Configuracao{};
    Trace trace;
    MainWindow w(trace);
    w.show();
    trace.set(QStringLiteral("À escuta na porta 25...\r\n"));
    trace.append(QStringLiteral("\r\nC2P:\tEHLO x\r\n"));
    // The log view shows the trace with each CRLF turned into a single newline.
    EXPECT_TRUE(waitFor([&] { return w.txtOut()->toPlainText() == QStringLiteral("À escuta na porta 25...\n\nC2P:\tEHLO x\n"); }));
    // With no tray, closing is refused and minimising keeps the window visible.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(w.cmdMinimizar, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible() && w.isMinimized());

    QUrl opened;
    // The help opener is replaced so the URL is captured instead of opened.
    setAbridorAjuda([&opened](const QUrl& u) { opened = u; });
    QTest::mouseClick(w.cmdAjuda, Qt::LeftButton);
    EXPECT_TRUE(opened.scheme() == QStringLiteral("https") && opened.path() == QStringLiteral("/site/base/usermanual_windows.html"))
        << opened.toString().toStdString();
    // Once "Endereco Web" is set under LocalMachine, the manual path is joined to that base
    // address.
    RegistryStore::of(Hive::LocalMachine, true).setValue(kChaveZarp, {QStringLiteral("Endereco Web"), REG_SZ, "https://ajuda.exemplo.pt/"});
    RegistryStore::closeAll();
    EXPECT_EQ(paginaAjuda(), QUrl(QStringLiteral("https://ajuda.exemplo.pt/site/base/usermanual_windows.html")));
}

TEST(Notice, FadesInItsCornerAndFimRestartsTheWait) {
    QWidget probe;
    // Level 25 gives opacity 191: 75% of 255 is 191.25, which rounds to 191. Level 100 is fully
    // transparent.
    EXPECT_EQ(definirTransparencia(&probe, 25), 0);
    EXPECT_EQ(qRound(probe.windowOpacity() * 255), 191);
    EXPECT_EQ(definirTransparencia(&probe, 100), 0);
    EXPECT_EQ(qRound(probe.windowOpacity() * 255), 0);
    // Levels outside 0 to 100 return 1 and leave the opacity as it was.
    EXPECT_EQ(definirTransparencia(&probe, 101), 1);
    EXPECT_EQ(definirTransparencia(&probe, -1), 1);
    EXPECT_EQ(qRound(probe.windowOpacity() * 255), 0) << "a refused level changes nothing";

    Notice n;
    n.setCaption(QStringLiteral("Mensagem enviada!\r\nsegunda linha"));
    n.inicio();
    // The caption's CRLF becomes a single newline in the label.
    EXPECT_EQ(n.Label1->text(), QStringLiteral("Mensagem enviada!\nsegunda linha"));
    // The notice sits flush with the bottom-right corner of its screen's available area.
    EXPECT_EQ(n.frameGeometry().bottomRight(), n.screen()->availableGeometry().bottomRight());
    // The fade ends at level 25 with its timer stopped.
    EXPECT_TRUE(waitFor([&] { return n.nivel == 25 && !n.Timer1.isActive(); }, 3000));
    n.fim();
    // A wait that never succeeds just runs the event loop for one second.
    waitFor([] { return false; }, 1000);
    n.fim();
    // More than 2500 ms remaining shows the second fim started the wait over rather than
    // continuing the first one.
    EXPECT_GT(n.Timer1.remainingTime(), 2500);
    EXPECT_TRUE(n.isVisible());
}

TEST(ReceiptOption, OpensOnTheStoredChoiceAndCancelWritesNothing) {
    TempHome home;
    auto put = [](const char* v) { gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Recibo"), QString::fromLatin1(v)); };
    // "7" and "0" both open on "Perguntar", "2" on "Sempre", and "x" on nothing.
    for (const auto& [stored, shown] : {std::pair{"7", "Perguntar"}, std::pair{"0", "Perguntar"}, std::pair{"2", "Sempre"},
                                        std::pair{"x", ""}}) {
        put(stored);
        ReceiptOption d;
        EXPECT_EQ(d.cmbZARP->currentText(), QString::fromLatin1(shown)) << stored;
    }
    // With nothing selected, Ok must leave the stored "x" untouched.
    ReceiptOption nada;  // "x": nothing selected, and Ok then writes nothing
    EXPECT_EQ(nada.cmbZARP->currentIndex(), -1);
    QTest::mouseClick(nada.cmdOk, Qt::LeftButton);
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Recibo")), QStringLiteral("x"));
    put("2");
    ReceiptOption d;
    d.cmbZARP->setCurrentIndex(1);
    // Cancel must not write the changed choice.
    QTest::mouseClick(d.cmdCancelar, Qt::LeftButton);
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Recibo")), QStringLiteral("2"));
    ReceiptOption ok;
    ok.cmbZARP->setCurrentIndex(1);
    // Index 1 stored through Ok is written as "1".
    QTest::mouseClick(ok.cmdOk, Qt::LeftButton);
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Recibo")), QStringLiteral("1"));
}

TEST(QtInterface, KeyPasswordIsWhatWasTypedHiddenOrNothingWhenCancelled) {
    QtInterface ui;
    QObject contexto;
    // The handler checks the field hides what is typed and the prompt names the certificate. It
    // then types the text and clicks the named button.
    auto answer = [&contexto](const QString& button, const QString& typed) {
        quandoAberto<QInputDialog>(contexto, [button, typed](QInputDialog& d) {
            auto* edit = d.findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(d.labelText().contains(QStringLiteral("Ana Teste")));
            QTest::keyClicks(edit, typed);
            for (QPushButton* b : d.findChildren<QPushButton*>())
                if (b->text() == button) return QTest::mouseClick(b, Qt::LeftButton);
            FAIL() << "no button " << button.toStdString();
        });
    };
    answer(QStringLiteral("&Ok"), QStringLiteral("segredo"));
    EXPECT_EQ(ui.keyPassword(QStringLiteral("Ana Teste")), std::optional<QString>(QStringLiteral("segredo")));
    answer(QStringLiteral("&Cancelar"), QStringLiteral("segredo"));
    // Cancelling gives an empty optional even though text was typed.
    EXPECT_FALSE(ui.keyPassword(QStringLiteral("Ana Teste")));
}

// With no instance listening, pedirParaMostrar returns false. Once a channel listens, it returns
// true, and the channel signals mostrarPedido exactly once.
TEST(MainWindow, SecondStartAsksTheRunningRelayToComeForward) {
    TempHome home;
    EXPECT_FALSE(pedirParaMostrar()) << "nobody runs yet";
    CanalInstancia canal;
    ASSERT_TRUE(canal.escutar());
    int pedidos = 0;
    QObject::connect(&canal, &CanalInstancia::mostrarPedido, [&pedidos] { ++pedidos; });
    EXPECT_TRUE(pedirParaMostrar());
    EXPECT_TRUE(waitFor([&] { return pedidos == 1; }));
}
