// zarp-config's assistant driven with QTest on a store filled by `zarp-reg import`.
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QTimer>
#include <QtEndian>
#include <sys/stat.h>

#include "config/config_window.h"
#include "config/registo_config.h"
#include "config/msmtp_config.h"
#include "config/safe_edit.h"
#include "engine_fixture.h"
#include "script_server.h"
#include "settings/contacts.h"
#include "settings/settings_record.h"

namespace {
// Account key at the root of the current user's store; kId2 holds the same path under an identity,
// and the two are the two "Casa" accounts that client 1 lists.
const QString kOe = QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001");
// The later of the two "Casa" accounts (row 3 of client 1's list); its server and port are the
// ones the assistant keeps when both are redirected.
const QString kId2 = QStringLiteral("Identities\\{B2}\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001");
// Account key under a messaging profile; client 0 lists it as "XP", and its server is written back
// as binary rather than as text.
const QString kXp = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\"
                                   "Outlook\\9375CFF0413111d3B88A00104B2A6676\\00000002");

// Runs zarp-reg as a child process with these arguments, waiting up to 10 s, and returns its
// output and its errors together so a failing assertion can print them.
QString reg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZARP_REG_BIN), args);
    p.waitForFinished(10000);
    // Drops the stores this process holds open, so the next read opens the file the child process
    // has just changed.
    RegistryStore::closeAll();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Closing first makes every read see what the window or another process wrote since the last read;
// an absent value gives an empty optional.
std::optional<RegValue> valor(const QString& chave, const char* nome) {
    RegistryStore::closeAll();
    return RegistryStore::of(Hive::CurrentUser).value(chave, QString::fromLatin1(nome));
}

QString texto(const QString& chave, const char* nome) {
    const auto v = valor(chave, nome);
    // A missing value reads "<0>" and a value of another type reads as its type number in angle
    // brackets, so a wrong type fails the comparison with a readable message instead of matching
    // some text.
    return v && v->type == REG_SZ ? QString::fromLatin1(v->data) : QStringLiteral("<%1>").arg(v ? v->type : 0);
}

quint32 numero(const QString& chave, const char* nome) {
    const auto v = valor(chave, nome);
    // Anything but a DWORD reads as 0xffffffff, a value that none of the expectations uses.
    return v && v->type == REG_DWORD ? qFromLittleEndian<quint32>(v->data.constData()) : 0xffffffff;
}
}  // namespace

// Members are built in declaration order, so the temporary home exists before the window is
// constructed and outlives it.
class Assistente : public ::testing::Test {
protected:
    TempHome home;
    ConfigWindow w;

    void SetUp() override {
        // Each test starts from the accounts in contas.reg, imported into the fresh home's store;
        // zarp-reg may print nothing or a success line.
        const QString out = reg({QStringLiteral("import"), QStringLiteral(TESTS_DIR "/data/contas.reg")});
        ASSERT_TRUE(out.trimmed().isEmpty() || out.contains(QStringLiteral("success"), Qt::CaseInsensitive)) << out.toStdString();
    }

    // Step 0 with the client at this index of the option array; the list's lines.
    QStringList escolher(int cliente) {
        // Going back first lets escolher run from any later step, as the tests do after confirmar;
        // clicking Seguinte on step 0 fills the account list.
        w.cmdAnterior_Click();
        w.opCliente[cliente]->setChecked(true);
        w.cmdSeguinte->click();
        QStringList nomes;
        // Every row is kept, including an account with an empty name, so the comparison also
        // checks the order.
        for (int i = 0; i < w.lstUtilizadores->count(); ++i) nomes << w.lstUtilizadores->item(i)->text();
        return nomes;
    }
    // Clicking Seguinte with a row selected is the step that redirects the accounts, as the tests
    // below show.
    void confirmar(int linha) {
        w.lstUtilizadores->setCurrentRow(linha);
        w.cmdSeguinte->click();
    }
};

TEST_F(Assistente, ListsTheAccountsOfEachClientInOrder) {
    // Client 1 lists its four accounts in store order: an unnamed account shows as an empty row at
    // 1, another as "Sem nome (2)" at 2, and the second "Casa" at 3.
    EXPECT_EQ(escolher(1), QStringList({QStringLiteral("Casa"), QString(), QStringLiteral("Sem nome (2)"), QStringLiteral("Casa")}));
    // Changing the current row alone refreshes the detail labels; Seguinte is not needed.
    w.lstUtilizadores->setCurrentRow(3);
    EXPECT_EQ(QStringList({w.lblEndereco->text(), w.lblServidor->text(), w.lblPorta->text(), w.lblAux2->text()}),
              QStringList({QStringLiteral("ana@casa.pt"), QStringLiteral("smtp.casa2.pt"), QStringLiteral("587"), kId2}));
    w.lstUtilizadores->setCurrentRow(2);
    EXPECT_EQ(w.lblPorta->text(), QStringLiteral("25"));
    // Client 3 has its own list; its unnamed account at row 1 reads "Sem nome (1)".
    EXPECT_EQ(escolher(3), QStringList({QStringLiteral("Trabalho"), QStringLiteral("Sem nome (1)"), QStringLiteral("Casa")}));
    EXPECT_EQ(escolher(0), QStringList({QStringLiteral("XP")}));
    w.lstUtilizadores->setCurrentRow(0);
    // Server and port are joined so that one check covers both, here port 465 for the profile
    // account.
    EXPECT_EQ(w.lblServidor->text() + QLatin1Char(':') + w.lblPorta->text(), QStringLiteral("smtp.xp.pt:465"));
    EXPECT_EQ(w.lblAux2->text(), kXp);
}

// Picking row 0 of client 1 redirects every account named "Casa", not just the selected one.
TEST_F(Assistente, ConfirmingPointsEveryAccountOfThatNameAtTheRelay) {
    escolher(1);
    confirmar(0);
    for (const QString& k : {kOe, kId2}) {
        EXPECT_EQ(texto(k, "SMTP Server"), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(numero(k, "SMTP Port"), 25u);
        EXPECT_EQ(numero(k, "SMTP Timeout"), 300u);
    }
    const QString z = cfg::kChaveZarp;
    // With two accounts of the same name, kId2 is handled last, so its smtp.casa2.pt:587 is kept
    // in both the current and the Old pair, and Chave names its key.
    EXPECT_EQ(texto(z, "Endereco SMTP"), QStringLiteral("smtp.casa2.pt")) << "the later account wins";
    EXPECT_EQ(texto(z, "Porta SMTP"), QStringLiteral("587"));
    EXPECT_EQ(texto(z, "OldEndereco SMTP"), QStringLiteral("smtp.casa2.pt"));
    EXPECT_EQ(texto(z, "OldPorta SMTP"), QStringLiteral("587"));
    EXPECT_EQ(texto(z, "Chave"), kId2);
    // Step 2 is the end page.
    EXPECT_EQ(w.passo, 2);
    EXPECT_EQ(w.lblFim1->text(), QStringLiteral("Parabéns!")) << "no relay installed: the design texts";

    escolher(1);
    confirmar(1);  // the line of an account with an e-mail and no server: nothing to take over
    // Porta SMTP still holds the 587 from the first run.
    EXPECT_EQ(texto(z, "Porta SMTP"), QStringLiteral("587"));
    // Reading the whole state back from the store with these values must not throw.
    EXPECT_NO_THROW(carregaEstado(nullptr));
    // This end page offers no way back.
    EXPECT_FALSE(w.cmdAnterior->isEnabled());

    // Again on the same, now redirected, account: the relay's own values stay.
    escolher(1);
    confirmar(0);
    EXPECT_EQ(texto(z, "Endereco SMTP"), QStringLiteral("smtp.casa2.pt"));
    EXPECT_EQ(texto(z, "Porta SMTP"), QStringLiteral("587"));
    EXPECT_EQ(texto(z, "OldEndereco SMTP"), QStringLiteral("smtp.casa2.pt"));
    EXPECT_EQ(texto(z, "OldPorta SMTP"), QStringLiteral("587"));
}

TEST_F(Assistente, AlreadyRedirectedServerAndMessagingProfilesAndTheInstalledRelay) {
    // A machine-wide Directoria value and the RunOnce entry set up the case of an installed relay,
    // which the end page text and the removal of the entry then reflect.
    RegistryStore::of(Hive::LocalMachine, true).setValue(cfg::kChaveZarp, {QStringLiteral("Directoria"), REG_SZ, "/opt/zarp"});
    const QString runOnce = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    RegistryStore::of(Hive::CurrentUser, true).setValue(runOnce, {QStringLiteral("ZARP Plug-in"), REG_SZ, "zarpp"});
    // Closing makes the window open the stores afresh and see these two values.
    RegistryStore::closeAll();
    escolher(3);
    confirmar(0);  // "127.0.0.10" counts as redirected
    const QString z = cfg::kChaveZarp;
    // The account was already redirected, so only the Old pair is written and Endereco SMTP stays
    // absent.
    EXPECT_EQ(texto(z, "OldEndereco SMTP"), QStringLiteral("smtp.zarp.ostraline.pt"));
    EXPECT_EQ(texto(z, "OldPorta SMTP"), QStringLiteral("25"));
    EXPECT_FALSE(valor(z, "Endereco SMTP").has_value());
    // Confirming removes the RunOnce entry.
    EXPECT_FALSE(valor(runOnce, "ZARP Plug-in").has_value());
    // With the relay installed, the end page reads "PARABÉNS" instead of "Parabéns!".
    EXPECT_EQ(w.lblFim1->text(), QStringLiteral("PARABÉNS"));

    escolher(0);
    confirmar(0);
    // Client 0's profile account is redirected too, through a different value layout.
    const auto servidor = valor(kXp, "SMTP Server");
    ASSERT_TRUE(servidor.has_value());
    EXPECT_EQ(servidor->type, REG_BINARY);
    // The relay address as two-byte little-endian characters plus a two-byte terminator: 10 units
    // of 2 bytes give the length of 20.
    EXPECT_EQ(servidor->data, QByteArray("1\0" "2\0" "7\0" ".\0" "0\0" ".\0" "0\0" ".\0" "1\0" "\0\0", 20));
    // For this profile the value is named "Timeout" and set to 600, not the 300 that the other
    // accounts get.
    EXPECT_EQ(numero(kXp, "Timeout"), 600u);
    // Porta SMTP comes from this account's former port, the 465 shown in the list.
    EXPECT_EQ(texto(z, "Porta SMTP"), QStringLiteral("465"));
}

TEST_F(Assistente, CancelWritesNothingAndTheEndPagesLeadBack) {
    // Snapshot of the current user's software tree, taken before anything is confirmed.
    const QString antes = reg({QStringLiteral("export"), QStringLiteral("HKCU\\Software"), home.path() + QStringLiteral("/a.reg")});
    escolher(1);
    w.lstUtilizadores->setCurrentRow(0);
    // Starting from Critical means the NoIcon check passes only if the box was really seen and had
    // no icon.
    QMessageBox::Icon icone = QMessageBox::Critical;
    QMessageBox::StandardButtons botoes;
    // The box is modal, so the click below blocks in its event loop; the timer fires inside that
    // loop 50 ms later, records the box and answers Yes. If no box is up by then, nothing is
    // recorded and the checks fail.
    QTimer::singleShot(50, &w, [&] {
        auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!m) return;
        icone = m->icon();
        botoes = m->standardButtons();
        m->button(QMessageBox::Yes)->click();
    });
    w.cmdCancelar->click();
    EXPECT_EQ(icone, QMessageBox::NoIcon);
    EXPECT_EQ(botoes, QMessageBox::Yes | QMessageBox::No);
    // A second export, compared byte for byte with the first, shows that answering Yes to cancel
    // wrote nothing.
    reg({QStringLiteral("export"), QStringLiteral("HKCU\\Software"), home.path() + QStringLiteral("/b.reg")});
    QFile a(home.path() + QStringLiteral("/a.reg")), b(home.path() + QStringLiteral("/b.reg"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // Client 2 goes straight to an end page that tells the user to configure things by hand.
    escolher(2);
    // The two labels are joined, so the first ends at "ATENÇÃO" and the second begins with "O
    // ZARP".
    EXPECT_EQ(w.lblFim1->text() + w.lblFim2->text(),
              QStringLiteral("ATENÇÃOO ZARP Plug-in e o seu cliente de email devem ser configurados manualmente."));
    EXPECT_TRUE(w.cmdAnterior->isEnabled() && !w.cmdCancelar->isEnabled());
    // The ampersand marks the keyboard mnemonic in the button's text.
    EXPECT_EQ(w.cmdSeguinte->text(), QStringLiteral("&Sair"));
    w.cmdAnterior->click();
    EXPECT_EQ(w.passo, 0);
    // Removing the Windows NT subtree takes away the messaging profiles, so client 0 ends on the
    // error page, with Anterior still available.
    RegistryStore::of(Hive::CurrentUser, true).deleteTree(QStringLiteral("Software\\Microsoft\\Windows NT"));
    RegistryStore::closeAll();
    escolher(0);
    EXPECT_EQ(w.lblFim1->text(), QStringLiteral("ERRO!"));
    EXPECT_TRUE(w.cmdAnterior->isEnabled());
}

// After the assistant, the relay sends plain mail to the account's former server and port.
TEST_F(Assistente, ZarppThenRelaysToTheFormerServer) {
    // Plays the account's former server, on port 2587.
    ScriptServer antigo(2587);
    RegistryStore& loja = RegistryStore::of(Hive::CurrentUser, true);
    loja.deleteTree(QStringLiteral("Identities\\{B2}"));  // one "Casa" only
    // The port goes in as a 4-byte little-endian DWORD, the layout that numero reads back.
    QByteArray dword(4, '\0');
    qToLittleEndian<quint32>(antigo.port(), dword.data());
    loja.setValue(kOe, {QStringLiteral("SMTP Port"), REG_DWORD, dword});
    // Closing makes the window read the changed port.
    RegistryStore::closeAll();
    escolher(1);
    confirmar(0);
    // The former server recorded for the relay must be this account's host with the test server's
    // port.
    ASSERT_EQ(texto(cfg::kChaveZarp, "Endereco SMTP") + QLatin1Char(':') + texto(cfg::kChaveZarp, "Porta SMTP"),
              QStringLiteral("localhost:%1").arg(antigo.port()));
    // A contact for the recipient, with option kNunca, created before the relay starts.
    criarContacto({QStringLiteral("x"), QStringLiteral("x@destino.pt"), kNunca});
    RegistryStore::closeAll();
    // Listening and closing at once gives a port that was free a moment ago, for zarpp to listen
    // on.
    QTcpServer livre;
    listenLoopback(livre);
    const quint16 porta = livre.serverPort();
    livre.close();
    QProcess zarpp;
    zarpp.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--port"), QString::number(porta), QStringLiteral("--unattended")});
    QTcpSocket c;
    // Connecting is retried, aborting each failed attempt, for up to 15 s until zarpp is
    // listening.
    ASSERT_TRUE(waitFor([&] {
        c.abort();
        c.connectToHost(QStringLiteral("127.0.0.1"), porta);
        return c.waitForConnected(200);
    }, 15000));
    EXPECT_EQ(readReply(c), QByteArray("220 ZARP Plug-in\r\n"));
    say(c, "EHLO cliente\r\n");
    say(c, "MAIL FROM:<ana@casa.pt>\r\n");
    say(c, "RCPT TO:<x@destino.pt>\r\n");
    say(c, "DATA\r\n");
    // The message ends with a line holding a single dot, which closes DATA.
    c.write("Subject: via assistente\r\n\r\nola\r\n.\r\n");
    // The reply to DATA must be the former server's own reply, and that server must have received
    // exactly one message.
    EXPECT_EQ(readReply(c, 8000), antigo.textReply);
    EXPECT_EQ(antigo.texts.size(), 1);
    // The process is stopped and waited for so that it does not outlive the test.
    zarpp.terminate();
    zarpp.waitForFinished(5000);
}

// A client's file is replaced whole or not at all; the first original stays beside it with the
// same mode, however many times the assistant writes.
TEST(FicheiroCliente, TheFirstOriginalIsKeptBesideItAndTheModeStays) {
    TempHome home;
    const QString f = home.path() + QStringLiteral("/msmtprc");
    QFile original(f);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("account a\nhost smtp.x.pt\n");
    original.close();
    // The original is made owner read-write only, mode 0600, which both files must keep.
    ASSERT_TRUE(QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QString motivo;
    // Two rewrites in a row: after each one the file holds exactly the new text.
    for (const QByteArray& texto : {QByteArray("account a\nhost 127.0.0.1\n"), QByteArray("account a\nhost 127.0.0.2\n")}) {
        ASSERT_TRUE(gravarFicheiroCliente(f, texto, motivo)) << motivo.toStdString();
        QFile lido(f);
        ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
        EXPECT_EQ(lido.readAll(), texto);
    }
    // The copy holds the very first text, not the first rewrite, so the second write left the copy
    // alone.
    QFile copia(copiaAnterior(f));
    ASSERT_TRUE(copia.open(QIODevice::ReadOnly));
    EXPECT_EQ(copia.readAll(), QByteArray("account a\nhost smtp.x.pt\n"));
    for (const QString& p : {f, copiaAnterior(f)}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p.toStdString();
    }
    // A file that does not exist is not written, and no copy appears for it.
    EXPECT_FALSE(gravarFicheiroCliente(home.path() + QStringLiteral("/nao-existe"), "x", motivo));
    EXPECT_FALSE(QFile::exists(copiaAnterior(home.path() + QStringLiteral("/nao-existe"))));
}

// The help button opens the manual under the machine-wide "Endereco Web", as the relay's does.
TEST_F(Assistente, HelpOpensTheManualUnderTheMachinesWebAddress) {
    QUrl aberta;
    // Replacing the opener captures the URL instead of opening a browser.
    w.abrirManual = [&aberta](const QUrl& u) { aberta = u; };
    w.cmdAjuda->click();
    // Without a machine-wide "Endereco Web", the manual comes from the default site.
    EXPECT_EQ(aberta, QUrl(QStringLiteral("https://zarp.ostraline.pt/site/base/usermanual_windows.html")));
    // The configured address ends with a slash, and the manual path follows it without a doubled
    // slash.
    RegistryStore::of(Hive::LocalMachine, true).setValue(cfg::kChaveZarp, {QStringLiteral("Endereco Web"), REG_SZ, "https://ajuda.exemplo.pt/"});
    RegistryStore::closeAll();
    w.cmdAjuda->click();
    EXPECT_EQ(aberta, QUrl(QStringLiteral("https://ajuda.exemplo.pt/site/base/usermanual_windows.html")));
}

// A store the assistant cannot read: the failure box and the end page for a client without
// accounts. A write that fails while redirecting: the failure box, and the step stays.
TEST_F(Assistente, StoreFailuresEndInTheirBoxes) {
    QString aviso;
    // Must be armed before the step that opens the box, because that step blocks until the box
    // closes; 50 ms later the box's text is kept and Ok is clicked.
    auto responder = [&] {
        QTimer::singleShot(50, &w, [&] {
            if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                aviso = m->text();
                m->button(QMessageBox::Ok)->click();
            }
        });
    };
    // The store is still readable here, so the list fills.
    ASSERT_FALSE(escolher(1).isEmpty());
    const QString ficheiro = RegistryStore::fileFor(Hive::CurrentUser);
    QProcess sqlite;
    // Two triggers make every update and every insert on the values table abort with the disk-full
    // message, so the redirect's writes fail.
    sqlite.start(QStringLiteral("sqlite3"), {ficheiro, QStringLiteral(
        "CREATE TRIGGER cheio BEFORE UPDATE ON \"values\" BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
        "CREATE TRIGGER cheio2 BEFORE INSERT ON \"values\" BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;")});
    ASSERT_TRUE(sqlite.waitForFinished(5000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().constData();
    responder();
    confirmar(0);
    // The box gives the method, an error number and the store's message, each on its own
    // CRLF-separated line.
    EXPECT_EQ(aviso, QStringLiteral("Metodo: cmdSeguinte\r\nErro: 75\r\ndatabase or disk is full"));
    // The failed write keeps the assistant on step 1.
    EXPECT_EQ(w.passo, 1);

    // Stores are closed before the file is overwritten, so the next read opens the damaged file.
    RegistryStore::closeAll();
    QFile loja(ficheiro);
    ASSERT_TRUE(loja.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 4096 bytes of 'x' are no longer a database that the store can open.
    loja.write(QByteArray(4096, 'x'));
    loja.close();
    responder();
    escolher(1);
    EXPECT_TRUE(aviso.startsWith(QStringLiteral("Metodo: getUtilizadores\r\n Erro: 75\r\n"))) << aviso.toStdString();
    // An unreadable store ends on the error page.
    EXPECT_EQ(w.lblFim1->text(), QStringLiteral("ERRO!"));
}
