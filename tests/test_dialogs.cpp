// The settings dialog with its connectivity test, the certificate chooser and the
// contacts manager, clicked on the offscreen platform, through the store.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "cert_fixture.h"
#include "certs/issuer_table.h"
#include "platform/ansi.h"
#include "relay/zarp_signing.h"
#include "script_server.h"
#include "scripted_interface.h"
#include "settings/contacts_file.h"
#include "support.h"
#include "ui/certificate_chooser.h"
#include "ui/contacts_dialog.h"
#include "ui/qt_interface.h"
#include "ui/settings_dialog.h"
#include "platform/relay_accounts.h"
#include <QTreeWidget>
#include <QProcess>
#include <QCheckBox>
#include "upstream_fixture.h"

namespace {
// Answers the next message box with this button, keeping its text.
// How the last box answered by responder looked.
struct VistaCaixa {
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QMessageBox::StandardButtons botoes;
    Qt::WindowModality modalidade = Qt::NonModal;
    QString titulo;
};
// The last box a responder answered; each answer overwrites it and semIcone reads it, so it
// describes only the most recent box.
VistaCaixa ultima;

// Polls every 20 ms for a modal message box, because the action that opens the box blocks the
// test. The first box found stops the timer and schedules it for deletion, copies the box's text
// and look, then clicks botao. Parenting the timer to contexto ends one that never found a box
// together with the fixture.
void responder(QObject& contexto, QString& texto, QMessageBox::StandardButton botao = QMessageBox::Ok) {
    auto* t = new QTimer(&contexto);
    QObject::connect(t, &QTimer::timeout, t, [t, &texto, botao] {
        auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!m) return;
        t->deleteLater();
        t->stop();
        // texto is captured by reference, so it must outlive the box; the tests pass locals of the
        // test body.
        texto = m->text();
        ultima = {m->icon(), m->standardButtons(), m->windowModality(), m->windowTitle()};
        m->button(botao)->click();
    });
    t->start(20);
}

// A box the windows give without an icon, with exactly these buttons.
void semIcone(QMessageBox::StandardButtons botoes) {
    EXPECT_EQ(ultima.icone, QMessageBox::NoIcon);
    EXPECT_EQ(ultima.botoes, botoes);
}

QString user(const char* nome) { return lerValor(Hive::CurrentUser, kChaveZarp, QString::fromLatin1(nome), QStringLiteral("<none>")); }
}  // namespace

class Dialogs : public ::testing::Test {
protected:
    TempHome home;
    QObject contexto;
    // Each test starts with the state loaded from its fresh store, and TearDown puts back a
    // default state so no test sees another's.
    void SetUp() override { configuracao() = carregaEstado(nullptr); }
    void TearDown() override { configuracao() = Configuracao{}; }
};

TEST_F(Dialogs, SettingsOkChecksItsBoxesAndKeepsTheAdministratorsFields) {
    SettingsDialog d;
    d.show();
    QString aviso;
    // An empty port field stops Ok with the fill-all box and keeps the dialog open.
    d.txtPortaSMTP->clear();
    responder(contexto, aviso);
    d.cmdOk->click();
    EXPECT_EQ(aviso, QStringLiteral("Deve preencher todos os campos"));
    EXPECT_TRUE(d.isVisible());
    // 70000 is above the largest TCP port, 65535, and "abc" is not a number; each is refused and
    // the stored port stays 25.
    for (const char* porta : {"70000", "abc"}) {
        d.txtPortaSMTP->setText(QString::fromLatin1(porta));
        responder(contexto, aviso);
        d.cmdOk->click();
        EXPECT_TRUE(aviso.contains(QStringLiteral("servidor SMTP"))) << porta;
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(user("Porta SMTP"), QStringLiteral("25")) << "nothing stored";
    }
    d.txtPortaSMTP->setText(QStringLiteral("587"));
    // Port 0 for the local server is refused too.
    d.txtPortaLocal->setText(QStringLiteral("0"));
    responder(contexto, aviso);
    d.cmdOk->click();
    EXPECT_TRUE(aviso.contains(QStringLiteral("servidor local"))) << aviso.toStdString();
    EXPECT_TRUE(d.isVisible());
    const QString mailbox = configuracao().enderecoMail;
    d.txtPortaLocal->setText(QStringLiteral("2525"));
    // Surrounding spaces are trimmed before the server is stored.
    d.txtEndSMTP->setText(QStringLiteral("  smtp.exemplo.pt "));
    // Index 1 of the security list is stored as "STARTTLS".
    d.cmbSegSMTP->setCurrentIndex(1);
    d.txtEmail->setText(QStringLiteral("outra@caixa.pt"));  // hidden: not the administrator
    d.txtEku->setText(QStringLiteral("1.2.3"));
    d.cmdOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(user("Endereco SMTP"), QStringLiteral("smtp.exemplo.pt"));
    EXPECT_EQ(user("Porta SMTP"), QStringLiteral("587"));
    EXPECT_EQ(user("Porta Local"), QStringLiteral("2525"));
    EXPECT_EQ(user("Seguranca SMTP"), QStringLiteral("STARTTLS"));
    EXPECT_EQ(user("Endereco MAIL"), mailbox);
    // The typed EKU is not stored either; the value is saved empty.
    EXPECT_EQ(user("EKU"), QString());

    SettingsDialog admin;
    admin.show();
    // modoAdministrador asks for a text in a modal input box; this timer types the answer and
    // accepts it, after which the e-mail field shows and its value is saved.
    auto* t = new QTimer(&contexto);
    QObject::connect(t, &QTimer::timeout, t, [t] {
        auto* in = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!in) return;
        t->deleteLater();
        t->stop();
        in->setTextValue(QStringLiteral("739204"));
        in->accept();
    });
    t->start(20);
    admin.modoAdministrador();
    EXPECT_TRUE(admin.txtEmail->isVisible());
    admin.txtEmail->setText(QStringLiteral("outra@caixa.pt"));
    admin.cmdOk->click();
    EXPECT_EQ(user("Endereco MAIL"), QStringLiteral("outra@caixa.pt"));
}

TEST_F(Dialogs, ReporShowsTheAccountsFormerServer) {
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("OldEndereco SMTP"), QStringLiteral("smtp.antigo.pt"));
    SettingsDialog d;
    d.txtEndSMTP->setText(QStringLiteral("outro"));
    // Repor brings back the former server from OldEndereco SMTP; no former port was stored and the
    // port field shows 25, while the ZARP name field gets its default text.
    d.cmdRepor->click();
    EXPECT_EQ(d.txtEndSMTP->text(), QStringLiteral("smtp.antigo.pt"));
    EXPECT_EQ(d.txtPortaSMTP->text(), QStringLiteral("25"));
    EXPECT_EQ(d.txtEndZARP->text(), QStringLiteral("Nome do Proxy ZARP"));
}

// "Iniciar com a sessão" is the autostart entry itself: ticked, it is written for the running
// program and desktop-file-validate takes it; reopened, the box shows it; unticked, it goes.
TEST_F(Dialogs, StartingWithTheSessionIsTheAutostartEntry) {
    const QString f = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/zarpp.desktop");
    {
        SettingsDialog d;
        EXPECT_FALSE(d.chkArranque->isChecked());
        d.chkArranque->setChecked(true);
        d.cmdOk->click();
    }
    QFile entrada(f);
    ASSERT_TRUE(entrada.open(QIODevice::ReadOnly));
    // The Exec line names the running binary, here the test program itself.
    EXPECT_TRUE(entrada.readAll().contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + '\n'));
    QProcess v;
    v.start(QStringLiteral("desktop-file-validate"), {f});
    ASSERT_TRUE(v.waitForFinished(10000));
    EXPECT_EQ(v.exitCode(), 0) << v.readAllStandardOutput().constData();
    // Nothing goes to the store: the presence of the file is the setting.
    EXPECT_EQ(user("Iniciar com a sessão"), QStringLiteral("<none>")) << "the file is the state";
    SettingsDialog d;
    EXPECT_TRUE(d.chkArranque->isChecked());
    d.chkArranque->setChecked(false);
    d.cmdOk->click();
    EXPECT_FALSE(QFile::exists(f));
}

// Where each redirected account's mail goes, read-only; nothing shows without one.
TEST_F(Dialogs, SettingsListTheRedirectedAccounts) {
    {
        SettingsDialog d;
        d.show();
        // Without a redirected account, the list stays hidden.
        EXPECT_FALSE(d.lstContas->isVisible());
    }
    // A msmtp account with two addresses and explicit security; b has one address and no security.
    ContaRedireccionada a{{}, QStringLiteral("/home/ana/.msmtprc:trabalho"), QStringLiteral("msmtp"),
                          {QStringLiteral("ana@empresa.pt"), QStringLiteral("ana.silva@empresa.pt")}, QStringLiteral("smtp.empresa.pt"),
                          587, QStringLiteral("STARTTLS"), {}};
    ContaRedireccionada b{{}, QStringLiteral("/home/ana/.msmtprc:casa"), QStringLiteral("msmtp"), {QStringLiteral("ana@casa.pt")},
                          QStringLiteral("mail.casa.pt"), 465, {}, {}};
    ASSERT_TRUE(gravarContaRedireccionada(a) && gravarContaRedireccionada(b));
    SettingsDialog d;
    d.show();
    ASSERT_TRUE(d.lstContas->isVisible());
    ASSERT_EQ(d.lstContas->topLevelItemCount(), 2);
    QStringList linhas;
    for (int i = 0; i < 2; ++i) {
        const QTreeWidgetItem* it = d.lstContas->topLevelItem(i);
        linhas << it->text(0) + QLatin1Char('|') + it->text(1) + QLatin1Char('|') + it->text(2);
        EXPECT_FALSE(it->flags() & Qt::ItemIsEditable);
    }
    // Addresses are joined with "; ", server and port with ':', and no security reads
    // "Automatica"; rows come in the order stored, a before b, although a's id sorts after b's.
    EXPECT_EQ(linhas, QStringList({QStringLiteral("ana@empresa.pt; ana.silva@empresa.pt|smtp.empresa.pt:587|STARTTLS"),
                                   QStringLiteral("ana@casa.pt|mail.casa.pt:465|Automatica")}));
}

// Each outcome of the test ends in a verdict in the frame.
TEST_F(Dialogs, ConnectivityTestGivesAVerdictForEveryOutcome) {
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    SettingsDialog d;
    d.show();
    // A short limit keeps the silent-server case quick.
    d.teste().setTempoLimite(500);
    // Each run sets the host, port and security index, clicks Test, and checks that the waiting
    // text appears at once; the verdict is ready when lblClique is filled, and the result joins
    // the verdict and the reply with '|'.
    auto testar = [&d](quint16 port, int seguranca = 3) {
        d.txtEndSMTP->setText(QStringLiteral("127.0.0.1"));
        d.txtPortaSMTP->setText(QString::number(port));
        d.cmbSegSMTP->setCurrentIndex(seguranca);
        d.cmdTesteSMTP->click();
        EXPECT_EQ(d.lblAguarde->text(), QStringLiteral("Aguarde um momento ..."));
        waitFor([&d] { return !d.lblClique->text().isEmpty(); }, 5000);
        return d.lblAguarde->text() + QLatin1Char('|') + d.lblResposta->text();
    };
    ScriptServer ok;
    EXPECT_EQ(testar(ok.port()), QStringLiteral("Teste de conectividade concluido com sucesso.|220 roteiro ESMTP"));
    // A successful test closes the session with QUIT.
    EXPECT_TRUE(waitFor([&ok] { return ok.lines.contains("QUIT\r\n"); }));
    ScriptServer recusa;
    recusa.greeting = "554 fechado\r\n";
    EXPECT_EQ(testar(recusa.port()), QStringLiteral("O teste de conectividade falhou.|554 fechado"));
    // A server that never greets fails on the time limit.
    ScriptServer mudo;
    mudo.greeting = ScriptServer::kSilent;
    EXPECT_TRUE(testar(mudo.port()).startsWith(QStringLiteral("O teste de conectividade falhou.|")));
    // A port that was free a moment ago refuses the connection.
    QTcpServer fechado;
    listenLoopback(fechado);
    const quint16 livre = fechado.serverPort();
    fechado.close();
    EXPECT_TRUE(testar(livre).startsWith(QStringLiteral("O teste de conectividade falhou.|")));
    // With STARTTLS and security index 0, a success names the verified server's subject.
    ScriptServer seguro;
    seguro.useTls(ScriptServer::Tls::StartTls, QStringLiteral(TESTS_DIR "/data/tls/server.pem"));
    EXPECT_TRUE(testar(seguro.port(), 0).contains(QStringLiteral("servidor verificado: CN=localhost")));
    ScriptServer injecta;
    // The server offers STARTTLS, then sends a second reply in the same write as "220 go", before
    // any TLS handshake; the test refuses that.
    injecta.ehlo = "250-roteiro\r\n250 STARTTLS\r\n";
    injecta.respond = [](const QByteArray& l) { return l.startsWith("STARTTLS") ? QByteArray("220 go\r\n250 x\r\n") : QByteArray(); };
    EXPECT_EQ(testar(injecta.port(), 0), QStringLiteral("O teste de conectividade falhou.|O servidor enviou dados fora da negociação TLS."));
    ScriptServer estranho;
    // A server certificate from an issuer the store does not know fails at security index 1.
    estranho.useTls(ScriptServer::Tls::StartTls, QStringLiteral(TESTS_DIR "/data/tls/unknown.pem"));
    EXPECT_EQ(testar(estranho.port(), 1),
              QStringLiteral("O teste de conectividade falhou.|O certificado do servidor foi emitido por uma entidade desconhecida."));
    // With a verdict in lblClique, clicking the waiting label hides the test frame.
    d.lblClique->setText(QStringLiteral("x"));
    QTest::mouseClick(d.lblAguarde, Qt::LeftButton);
    EXPECT_FALSE(d.fraATestar->isVisible());
}

TEST_F(Dialogs, ChooserTextsAndChoicesByHowManyCertificatesQualify) {
    // A certificate hierarchy and an issuer table, with no personal certificate yet.
    devca::hierarquia();
    criarTabelaEmissores();
    CertificateComponent certs;
    QtInterface ui;
    {
        CertificateChooser none(certs, ui, QStringLiteral("ana@origem.pt"), false);
        EXPECT_EQ(none.lblTexto1->text(), QStringLiteral("Não foi encontrado nenhum certificado válido que lhe permita utilizar o serviço ZARP"));
        // With no certificate, option 1 is preselected, and Ok stores an empty Certificado and
        // AskCertificado "Sim".
        EXPECT_TRUE(none.optCertificados[1]->isChecked());
        none.cmdOk->click();
        EXPECT_EQ(user("Certificado"), QString());
        EXPECT_EQ(user("AskCertificado"), QStringLiteral("Sim"));
    }
    devca::instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    {
        CertificateChooser one(certs, ui, QStringLiteral("ana@origem.pt"), false);
        EXPECT_EQ(one.lblTexto1->text(), QStringLiteral("Selecione o modo com pretende utilizar para o seu certificado no ZARP Plug-in"));
        // isVisibleTo is used because the dialog is not shown; with one certificate the third text
        // stays hidden.
        EXPECT_FALSE(one.lblTexto3->isVisibleTo(&one));
    }
    devca::instalar(QStringLiteral("My"), QStringLiteral("ana2.pem"));
    // With two qualifying certificates, the third text shows and the list offers both.
    CertificateChooser two(certs, ui, QStringLiteral("ana@origem.pt"), true);
    EXPECT_TRUE(two.lblTexto3->isVisibleTo(&two));
    ASSERT_EQ(two.cmbCertificados->count(), 2);
    two.show();
    QString aviso;
    responder(contexto, aviso, QMessageBox::Ok);
    // Ok without a choice brings up an Ok/Cancel box with no icon, and the chooser stays open.
    two.cmdOk->click();
    EXPECT_EQ(aviso, QStringLiteral("Para utilizar o serviço ZARP\r\ntem que escolher um certificado"));
    semIcone(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(two.isVisible());
    two.close();
    // Closing the window is ignored, so only Ok ends it.
    EXPECT_TRUE(two.isVisible()) << "the close box does nothing";
    const int ana = two.cmbCertificados->findText(QStringLiteral("Ana Teste"));
    two.cmbCertificados->setCurrentIndex(ana);
    // Option 0 with a certificate chosen stores its name, the serial that the label shows, and
    // XekCertificado "Sim".
    two.optCertificados[0]->click();
    two.cmdOk->click();
    EXPECT_EQ(user("Certificado"), QStringLiteral("Ana Teste"));
    EXPECT_EQ(user("Certificado #"), two.lblSerial->text());
    EXPECT_EQ(user("XekCertificado"), QStringLiteral("Sim"));

    // A new chooser preselects the stored certificate and option 0.
    CertificateChooser again(certs, ui, QStringLiteral("ana@origem.pt"), false);
    EXPECT_EQ(again.cmbCertificados->currentText(), QStringLiteral("Ana Teste"));
    EXPECT_TRUE(again.optCertificados[0]->isChecked());
}

TEST_F(Dialogs, ContactsExportImportAndTheOldCopy) {
    criarContacto({QStringLiteral("Ana"), QStringLiteral("ana@x.pt"), kSempre});
    criarContacto({QStringLiteral("Rui"), QStringLiteral("rui@x.pt"), kNunca});
    // A file already sits at the export path, and it must survive as the .old copy.
    const QString file = home.path() + QStringLiteral("/lista.zrp");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("antes");
    old.close();
    QString aviso;
    {
        ContactsDialog d;
        responder(contexto, aviso);
        d.exportar(file);
        EXPECT_EQ(aviso, QStringLiteral("Lista de contactos exportada"));
        semIcone(QMessageBox::Ok);
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Header lines, then one "name ; address ; option" record per contact, separated by blank CRLF
    // lines, then a trailer.
    EXPECT_EQ(f.readAll(), QByteArray("ZARP Proxy Plug-in\r\n\r\n\tLista de Contactos\r\n\r\n\r\n\r\nAna ; ana@x.pt ; Sempre"
                                      "\r\n\r\nRui ; rui@x.pt ; Nunca\r\n\r\n\r\n\r\nOstraline & KLV"));
    QFile copia(file + QStringLiteral(".old"));
    ASSERT_TRUE(copia.open(QIODevice::ReadOnly));
    EXPECT_EQ(copia.readAll(), QByteArray("antes"));
    // The folder of the last file is remembered in UltimaDir.
    EXPECT_TRUE(user("UltimaDir").startsWith(home.path()));

    apagarContacto(QStringLiteral("ana@x.pt"));
    apagarContacto(QStringLiteral("rui@x.pt"));
    QFile acentos(home.path() + QStringLiteral("/acentos.txt"));
    ASSERT_TRUE(acentos.open(QIODevice::WriteOnly));
    // textoContactos builds the file text for these records, here with accented letters.
    acentos.write(textoContactos({{QStringLiteral("João Gonçalves"), QStringLiteral("joao@x.pt"), kPerguntar}}));
    acentos.close();
    ContactsDialog d;
    responder(contexto, aviso);
    // Importing the exported file brings back both contacts, and the second import adds the
    // accented one: three rows.
    d.importar(file);
    responder(contexto, aviso);
    d.importar(acentos.fileName());
    EXPECT_EQ(aviso, QStringLiteral("Lista de contactos importada"));
    semIcone(QMessageBox::Ok);
    EXPECT_EQ(procurarContacto(QStringLiteral("ana@x.pt")), QStringLiteral("%1Ana%1Sempre").arg(QChar(u'\0')));
    EXPECT_EQ(opcaoContacto(QStringLiteral("rui@x.pt")), kNunca);
    // The name is the second NUL-separated field, and its accents survive the round trip.
    EXPECT_EQ(procurarContacto(QStringLiteral("joao@x.pt")).split(QChar(u'\0')).value(1), QStringLiteral("João Gonçalves"));
    EXPECT_EQ(d.fg->rowCount(), 3);
}

TEST_F(Dialogs, MalformedRecordStopsTheImportKeepingWhatCameBefore) {
    const QString file = home.path() + QStringLiteral("/mau.zrp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ZARP Proxy Plug-in\r\n\r\n\tLista de Contactos\r\n\r\n\r\n\r\nAna ; ana@x.pt ; Sempre\r\n\r\nsem campos"
            "\r\n\r\nRui ; rui@x.pt ; Nunca\r\n\r\n\r\n\r\nOstraline & KLV");
    f.close();
    ContactsDialog d;
    QString aviso;
    responder(contexto, aviso);
    d.importar(file);
    EXPECT_TRUE(aviso.startsWith(QStringLiteral("Método: ImportarErro Nº 9\r\n"))) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains(QStringLiteral("linha 9"))) << aviso.toStdString();
    semIcone(QMessageBox::Ok);
    EXPECT_EQ(ultima.modalidade, Qt::ApplicationModal) << "system-modal";
    // Records before the bad line are kept; later ones are not.
    EXPECT_EQ(opcaoContacto(QStringLiteral("ana@x.pt")), kSempre);
    EXPECT_EQ(procurarContacto(QStringLiteral("rui@x.pt")), QString());
    // A name that held " ; ": its second part is not taken for the address.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("ZARP Proxy Plug-in\r\n\r\n\tLista de Contactos\r\n\r\n\r\n\r\nRui ; Silva ; rui@x.pt ; Nunca"
            "\r\n\r\n\r\n\r\nOstraline & KLV");
    f.close();
    responder(contexto, aviso);
    d.importar(file);
    EXPECT_TRUE(aviso.contains(QStringLiteral("linha 7"))) << aviso.toStdString();
    EXPECT_EQ(procurarContacto(QStringLiteral("Silva")), QString());
    EXPECT_EQ(procurarContacto(QStringLiteral("rui@x.pt")), QString());
}

// A store that cannot be read ends in the failure box of the window that reads it.
TEST_F(Dialogs, UnreadableStoresEndInTheirFailureBoxes) {
    devca::hierarquia();
    criarTabelaEmissores();
    devca::instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    // The folder that holds the personal certificates, made unreadable below.
    const QString my = CertificateComponent().storeFolder(QStringLiteral("My"));
    {
        ComoUtilizadorComum comum(home);
        // With no permissions on the folder, the discovery and then the chooser each give a box.
        ASSERT_TRUE(QFile::setPermissions(my, QFileDevice::Permissions()));
        CertificateComponent certs;
        ScriptedInterface ui;
        CertificateChooser d(certs, ui, QString(), false);
        ASSERT_EQ(ui.boxes.size(), 2) << "the discovery's box, then the chooser's";
        EXPECT_TRUE(ui.boxes[1].text.startsWith(QStringLiteral("Metodo: encheCombo\r\nErro: 70\r\n"))) << ui.boxes[1].text.toStdString();
        EXPECT_EQ(ui.boxes[1].icon, Icone::Exclamacao);
        EXPECT_TRUE(ui.boxes[1].systemModal);
        EXPECT_EQ(d.cmbCertificados->count(), 0);
        // Permissions are put back inside the scope.
        QFile::setPermissions(my, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    RegistryStore::closeAll();
    QFile loja(RegistryStore::fileFor(Hive::CurrentUser));
    ASSERT_TRUE(loja.open(QIODevice::WriteOnly | QIODevice::Truncate));
    loja.write(QByteArray(4096, 'x'));  // no longer a database
    loja.close();
    QString aviso;
    // Armed before the dialog is built, because its constructor reads the store and opens the box.
    responder(contexto, aviso);
    ContactsDialog d;
    EXPECT_TRUE(aviso.startsWith(QStringLiteral("Metodo: erroFormContactosLoad\r\nErro: 75\r\n"))) << aviso.toStdString();
    semIcone(QMessageBox::Ok);
    // After the failure the grid is empty.
    EXPECT_EQ(d.fg->rowCount(), 0);
}

// The labels the windows give in Verdana, and the grid's columns in their shares of its width.
TEST_F(Dialogs, VerdanaLabelsAndTheGridsShares) {
    CertificateComponent certs;
    QtInterface ui;
    CertificateChooser chooser(certs, ui, QString(), false);
    const QList<QLabel*> rotulos = chooser.findChildren<QLabel*>();
    // At least nine labels, each of them in Verdana.
    ASSERT_GE(rotulos.size(), 9);
    for (const QLabel* l : rotulos) EXPECT_EQ(l->font().family(), QStringLiteral("Verdana")) << l->text().toStdString();
    ContactsDialog d;
    int verdana = 0;
    // Only the three column heading labels are counted.
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (QStringList({QStringLiteral("Nome"), QStringLiteral("Endereço"), QStringLiteral("ZARP")}).contains(l->text()))
            verdana += l->font().family() == QStringLiteral("Verdana");
    EXPECT_EQ(verdana, 3);
    d.show();
    for (const int largura : {600, 900}) {
        d.resize(largura, 500);
        QApplication::processEvents();
        const int w = d.fg->width();
        // Integer shares of the grid's width: for a grid 580 wide they are 232, 232 and 96, since
        // 580 / 6 = 96.67 truncates.
        EXPECT_EQ(d.fg->columnWidth(0), w * 2 / 5) << largura;
        EXPECT_EQ(d.fg->columnWidth(1), w * 2 / 5) << largura;
        EXPECT_EQ(d.fg->columnWidth(2), w / 6) << largura;
    }
}

TEST_F(Dialogs, ContactEditAreaChecksWhatIsTyped) {
    ContactsDialog d;
    // Adding opens the edit area and disables Add until the contact is confirmed.
    d.cmdAdicionar_Click();
    EXPECT_FALSE(d.cmdAdicionar->isEnabled());
    QString aviso;
    responder(contexto, aviso);
    d.cmdConfirmar_Click();
    // With nothing typed, the box lists every missing item at once.
    EXPECT_EQ(aviso, QStringLiteral("Faltam dados:\r\n\r\nInserir um Nome\r\nInserir um Endereço válido;\r\nEscolher uma opção para ZARP"));
    semIcone(QMessageBox::Ok);
    d.txtEndereco->setText(QStringLiteral("ze@exemplo.pt"));
    // Index 2 of the ZARP options is stored as kSempre.
    d.cmbZarp->setCurrentIndex(2);
    // Names with " ; " or a line break are refused, since the export writes records as " ;
    // "-separated fields on CRLF lines; nothing is stored.
    for (const QString& nome : {QStringLiteral("Zé ; outro@exemplo.pt"), QStringLiteral("Zé\nSegunda")}) {
        d.txtNome->setText(nome);
        responder(contexto, aviso);
        d.cmdConfirmar_Click();
        EXPECT_EQ(aviso, QStringLiteral("Faltam dados:\r\n\r\nInserir um Nome sem \" ; \" nem mudanças de linha"));
        EXPECT_EQ(procurarContacto(QStringLiteral("ze@exemplo.pt")), QString());
    }
    d.txtNome->setText(QStringLiteral("Zé"));
    d.cmdConfirmar_Click();
    EXPECT_EQ(opcaoContacto(QStringLiteral("ze@exemplo.pt")), kSempre);
    // Confirming a valid contact enables Add again.
    EXPECT_TRUE(d.cmdAdicionar->isEnabled());
    d.fg->selectRow(0);
    // Removing asks Yes/No, showing the name and address; Yes deletes the contact from the store
    // and from the grid.
    responder(contexto, aviso, QMessageBox::Yes);
    d.cmdRemover_Click();
    EXPECT_EQ(aviso, QStringLiteral("Deseja elminar o contacto ?\r\n\r\nNome: Zé\r\nEmail: ze@exemplo.pt"));
    semIcone(QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(ultima.titulo, QStringLiteral("ZARP Plug-in [Eliminar Contacto]"));
    EXPECT_EQ(procurarContacto(QStringLiteral("ze@exemplo.pt")), QString());
    EXPECT_EQ(d.fg->rowCount(), 0);
}
