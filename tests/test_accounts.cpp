// Several accounts of one user through one relay: each sender's mail reaches its own former
// server with its own credentials, and each account comes back as its files had it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "cert_fixture.h"
#include "config/key_file.h"
#include "config/linux_clients.h"
#include "config/linux_redirect.h"
#include "config/msmtp_config.h"
#include "config/registo_config.h"
#include "config/safe_edit.h"
#include "platform/relay_accounts.h"
#include "script_server.h"
#include "settings/contacts.h"
#include "settings/registo.h"
#include "support.h"

namespace {
// The outcome of one child process: its exit code and what it wrote to standard output and
// standard error, all read once it has stopped.
struct Corrida {
    int status = -1;
    QByteArray out, err;
};

// Starts the program, writes entrada to its standard input and then closes that channel, so a
// program that reads its input to the end, as msmtp does with a message, sees end of input and can
// finish. If waitFor's limit of 30000 passes first, a non-fatal failure naming the program is
// recorded and whatever exit code and output exist are returned anyway.
Corrida correr(const QString& programa, const QStringList& args, const QByteArray& entrada = {}) {
    QProcess p;
    p.start(programa, args);
    p.write(entrada);
    p.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) << programa.toStdString();
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Runs the configuration binary and closes every RegistryStore in this process before and after.
// Values this test wrote are then out before the child reads them, and values the child wrote are
// read afresh afterwards, not through a store kept open here.
Corrida config(const QStringList& args) {
    RegistryStore::closeAll();
    const Corrida c = correr(QStringLiteral(ZARP_CONFIG_BIN), args);
    RegistryStore::closeAll();
    return c;
}

QByteArray ler(const QString& f) { return bytesDe(f); }

// Writes a file, creating its folders first and replacing any earlier content. A failed open ends
// only this helper, as gtest's ASSERT does in a void function, and the calling test goes on
// without the file.
void escrever(const QString& f, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(f).absolutePath());
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // msmtp refuses others' eyes on a password
}

// Thunderbird's view at its next start: prefs.js, then user.js over it.
QMap<QByteArray, QByteArray> comoOThunderbirdLe(const QString& perfil) {
    // QMap::insert with a whole map replaces the values of keys already present, which is how a
    // user.js entry overrides the prefs.js entry for the same preference.
    QMap<QByteArray, QByteArray> p = lerPrefs(ler(perfil + QStringLiteral("/prefs.js")));
    p.insert(lerPrefs(ler(perfil + QStringLiteral("/user.js"))));
    return p;
}

// Looks up a supported client by its display name in clientesLinux(). An unknown name throws, and
// gtest reports the uncaught exception as a failure of the running test.
const ClienteLinux& cliente(const char* nome) {
    for (const ClienteLinux& c : clientesLinux())
        if (c.nome == QString::fromUtf8(nome)) return c;
    throw std::runtime_error(nome);
}

// Finds one account of the named client by its key, which here is the config file path, a colon
// and the account or server name, such as rc + ":trabalho" or prefs + ":smtp1". An unknown key
// throws, naming the key.
ContaCorreio contaDe(const char* nome, const QString& chave) {
    for (const ContaCorreio& c : contasLinux(cliente(nome)))
        if (c.chave == chave) return c;
    throw std::runtime_error(chave.toStdString());
}
}  // namespace

// Each test gets a fresh temporary home, and the paths below are built from it. They must be
// initialised after home, which their declaration order guarantees.
class Contas : public ::testing::Test {
protected:
    TempHome home{QStringLiteral("Σπίτι της Άννας")};  // paths outside any one-byte code page
    // The folder matches Path=abcd.default in the profiles.ini that SetUp writes, and with
    // IsRelative=1 that path is taken under .thunderbird.
    QString perfil = home.path() + QStringLiteral("/.thunderbird/abcd.default");
    QString prefs = perfil + QStringLiteral("/prefs.js");
    QString rc = home.path() + QStringLiteral("/.msmtprc");

    // Points the D-Bus session address at a socket path inside the temporary home that nothing
    // creates, so the programs started here find no real session bus. It then writes a
    // profiles.ini whose only profile, abcd.default, is the default one.
    void SetUp() override {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path().toUtf8() + "/sem-bus");
        escrever(home.path() + QStringLiteral("/.thunderbird/profiles.ini"),
                 "[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\nDefault=1\n\n[General]\nStartWithLastProfile=1\n");
    }
};

// Two msmtp accounts and a Thunderbird one, redirected from the command line: a message from
// each sender, sent by the real client, reaches its own server and no other, and only the
// account that logs in hands its password to anyone, its own server alone.
TEST_F(Contas, EachSenderReachesItsOwnServerAndEachAccountComesBackByteForByte) {
    // Installs the test TLS root into the user's Root store, so the relay's TLS connections to the
    // servers started below with server.pem have a root to verify against.
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    // One upstream port for each account, in the order trabalho, casa and Thunderbird, plus the
    // relay's own local port.
    const quint16 pTrabalho = portaLivre(), pCasa = portaLivre(), pTb = portaLivre(), pRelay = portaLivre();
    // Account trabalho uses TLS from the first byte (tls on, tls_starttls off) and logs in as ana;
    // casa has a bare tls and no login; account default only aliases casa. The listing below
    // expects SSL/TLS for the first and STARTTLS for the second.
    const QByteArray msmtprc = QStringLiteral(
        "# as neomutt's user keeps it\ndefaults\nlogfile /dev/null\n\naccount trabalho\nhost localhost\nport %1\ntls on\n"
        "tls_starttls off\nauth on\nuser ana\npassword segredo-trabalho\nfrom trabalho@empresa.pt\n\n"
        "account casa\nhost localhost\nport %2\ntls\nfrom casa@casa.pt\n\naccount default : casa\n").arg(pTrabalho).arg(pCasa).toUtf8();
    // Two identities share server smtp1, so the one Thunderbird account lists two senders. The
    // first sender is written with capitals and the listing shows it in lower case, and try_ssl 0
    // is listed as Nenhuma.
    const QByteArray prefsJs = QStringLiteral(
        "// Mozilla User Preferences\n\nuser_pref(\"mail.identity.id1.fullName\", \"Ana\");\n"
        "user_pref(\"mail.identity.id1.smtpServer\", \"smtp1\");\nuser_pref(\"mail.identity.id1.useremail\", \"Ana@Thunder.pt\");\n"
        "user_pref(\"mail.identity.id2.smtpServer\", \"smtp1\");\nuser_pref(\"mail.identity.id2.useremail\", \"outra@thunder.pt\");\n"
        "user_pref(\"mail.smtpserver.smtp1.hostname\", \"localhost\");\nuser_pref(\"mail.smtpserver.smtp1.port\", %1);\n"
        "user_pref(\"mail.smtpserver.smtp1.try_ssl\", 0);\n").arg(pTb).toUtf8();
    escrever(rc, msmtprc);
    escrever(prefs, prefsJs);
    // The relay's local port, a free one, is the port that redirected accounts will point at.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta Local"), QString::number(pRelay));
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Salvar"), QStringLiteral("Sim"));
    criarContacto({QStringLiteral("x@destino.pt"), QStringLiteral("x@destino.pt"), kNunca});

    // The keys that --listar prints and that --redireccionar and --repor take: the file path, a
    // colon, then the server name for Thunderbird or the account name for msmtp.
    const QString tb = prefs + QStringLiteral(":smtp1"), trabalho = rc + QStringLiteral(":trabalho"), casa = rc + QStringLiteral(":casa");
    // Expected --listar output, one tab-separated line per account: client, key, senders, upstream
    // host:port, security and state. The chain fills %1 and %2, the three-string arg fills the
    // lowest markers left, %3, %4 and %5, and the last two fill %6 and %7. estado is the state
    // column of all three lines.
    auto listagem = [&](const char* estado) {
        return (QStringLiteral("Mozilla Thunderbird\t%1\tana@thunder.pt;outra@thunder.pt\tlocalhost:%2\tNenhuma\t%5\n"
                               "msmtp (mutt, neomutt)\t%3\ttrabalho@empresa.pt\tlocalhost:%6\tSSL/TLS\t%5\n"
                               "msmtp (mutt, neomutt)\t%4\tcasa@casa.pt\tlocalhost:%7\tSTARTTLS\t%5\n")
                    .arg(tb).arg(pTb).arg(trabalho, casa, QString::fromLatin1(estado)).arg(pTrabalho).arg(pCasa))
            .toUtf8();
    };
    Corrida c = config({QStringLiteral("--listar")});
    EXPECT_EQ(c.status, 0) << c.err.constData();
    // Before any redirect the state column reads "-" on every line.
    EXPECT_EQ(c.out, listagem("-")) << "msmtp's bare tls is STARTTLS";
    // Redirects the three accounts one after another. An ASSERT stops the test here, since
    // everything below relies on all three pointing at the relay.
    for (const QString& chave : {trabalho, casa, tb}) {
        c = config({QStringLiteral("--redireccionar"), chave});
        ASSERT_EQ(c.status, 0) << c.err.constData();
    }
    // A second redirect of an account that already points at the relay prints kJaAponta, exits 0
    // and leaves the msmtp file exactly as the first redirects left it.
    const QByteArray redireccionado = ler(rc);
    c = config({QStringLiteral("--redireccionar"), casa});
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, (kJaAponta + QLatin1Char('\n')).toUtf8());
    EXPECT_EQ(ler(rc), redireccionado) << "a second redirect changes nothing";
    // After the redirects, the state column of each line reads redireccionada.
    EXPECT_EQ(config({QStringLiteral("--listar")}).out, listagem("redireccionada"));
    // Exit status 1 means a key that names no account in the file. Status 2 comes from an extra
    // argument and from an empty key, which must not be taken as the bare --repor that restores
    // every account.
    EXPECT_EQ(config({QStringLiteral("--redireccionar"), rc + QStringLiteral(":nenhuma")}).status, 1);
    EXPECT_EQ(config({QStringLiteral("--repor"), casa, QStringLiteral("a mais")}).status, 2);
    EXPECT_EQ(config({QStringLiteral("--repor"), QString()}).status, 2) << "an unset variable must not put back every account";

    // Each upstream server stores what it receives in its own numbered folder as msg0.eml with
    // msg0.json beside it, then msg1 and so on. Folder i therefore belongs to the account whose
    // port is portas[i].
    const QString pasta = home.path() + QStringLiteral("/servidores/");
    Processo servidores[3];
    // The server options match the account settings: server 0 wants a login and TLS from the
    // start, server 1 offers STARTTLS, and server 2 is plain, as try_ssl 0 asks.
    const QStringList opcoes[3] = {{QStringLiteral("--auth"), QStringLiteral("--tls"), QStringLiteral(TESTS_DIR "/data/tls/server.pem")},
                                   {QStringLiteral("--starttls"), QStringLiteral(TESTS_DIR "/data/tls/server.pem")},
                                   {}};
    const quint16 portas[3] = {pTrabalho, pCasa, pTb};
    for (int i = 0; i < 3; ++i) {
        QDir().mkpath(pasta + QString::number(i));
        servidores[i].p.start(QStringLiteral("/usr/bin/python3"),
                              QStringList{QStringLiteral(TESTS_DIR "/smtp_server.py"), QString::number(portas[i]), pasta + QString::number(i)} +
                                  opcoes[i]);
        // Each server prints ready once it listens, and waitFor polls its standard output for that
        // word with a limit of 15000.
        ASSERT_TRUE(waitFor([&] { return servidores[i].p.readAllStandardOutput().contains("ready"); }, 15000));
    }
    // The relay starts without arguments, and the test waits until the registry value Utiliza
    // reads Sim. Stores are closed on each poll, so the value is read again rather than through a
    // store left open.
    Processo relay;
    relay.p.start(QStringLiteral(ZARPP_BIN), {});
    ASSERT_TRUE(waitFor([] {
        RegistryStore::closeAll();
        return lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza")) == QStringLiteral("Sim");
    }, 15000));
    // Real msmtp reads the redirected file and now sends each account's message to the relay,
    // which must forward it to that account's own former server.
    for (const char* conta : {"trabalho", "casa"}) {
        c = correr(QStringLiteral("msmtp"), {QStringLiteral("-a"), QString::fromLatin1(conta), QStringLiteral("x@destino.pt")},
                   QByteArray("Subject: de ") + conta + "\r\n\r\nola\r\n");
        EXPECT_EQ(c.status, 0) << conta << c.err.constData();
    }
    const QString smtplib = QStringLiteral(
        "import smtplib\ns = smtplib.SMTP('127.0.0.1', %1, timeout=20)\n"
        "s.sendmail('ANA@thunder.pt', ['x@destino.pt'], b'Subject: de thunderbird\\r\\n\\r\\nola\\r\\n')\ns.quit()\n").arg(pRelay);
    c = correr(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), smtplib});
    EXPECT_EQ(c.status, 0) << c.err.constData();

    // Each server got exactly its own account's message as msg0 and no second one. Only server 0
    // saw a login, PLAIN with trabalho's user and password. Servers 1 and 2, whose accounts have
    // no login, recorded an empty list, so no password reached a server other than its own.
    const char* assuntos[3] = {"Subject: de trabalho", "Subject: de casa", "Subject: de thunderbird"};
    for (int i = 0; i < 3; ++i) {
        const QString d = pasta + QString::number(i);
        EXPECT_TRUE(ler(d + QStringLiteral("/msg0.eml")).contains(assuntos[i])) << i;
        EXPECT_FALSE(QFile::exists(d + QStringLiteral("/msg1.eml"))) << "server " << i << " got another account's message";
        const QJsonArray logins = QJsonDocument::fromJson(ler(d + QStringLiteral("/msg0.json"))).object().value(QStringLiteral("logins")).toArray();
        EXPECT_EQ(QJsonDocument(logins).toJson(QJsonDocument::Compact),
                  i == 0 ? QByteArray(R"([["PLAIN","ana","segredo-trabalho"]])") : QByteArray("[]")) << i;
    }

    // One session, the credentials of one account, then a sender of another: they do not follow.
    const QString duas = QStringLiteral(
        "import smtplib\ns = smtplib.SMTP('127.0.0.1', %1, timeout=20)\ns.login('ana', 'segredo-trabalho')\n"
        "s.sendmail('trabalho@empresa.pt', ['x@destino.pt'], b'Subject: primeira\\r\\n\\r\\nola\\r\\n')\n"
        "try:\n    s.sendmail('casa@casa.pt', ['x@destino.pt'], b'Subject: segunda\\r\\n\\r\\nola\\r\\n')\n"
        "except smtplib.SMTPDataError as e:\n    print(e.smtp_code, e.smtp_error.decode())\n").arg(pRelay);
    // The first message, sent after logging in with trabalho's credentials, reaches server 0 as
    // msg1. The second, sent in the same session with casa's sender, is refused with 451 and
    // server 1 gets nothing; smtplib raises SMTPDataError, and the script prints its code and
    // text.
    c = correr(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), duas});
    EXPECT_EQ(c.out, QByteArray("451 4.7.0 Credenciais de outra conta\n")) << c.err.constData();
    EXPECT_TRUE(ler(pasta + QStringLiteral("0/msg1.eml")).contains("Subject: primeira"));
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("1/msg1.eml")));
    // Credentials with a sender of no account: the relay's own server may be another account's.
    const QString semConta = QStringLiteral(
        "import smtplib\ns = smtplib.SMTP('127.0.0.1', %1, timeout=20)\ns.login('ana', 'segredo-casa')\n"
        "try:\n    s.sendmail('alias@casa.pt', ['x@destino.pt'], b'Subject: alias\\r\\n\\r\\nola\\r\\n')\n"
        "except smtplib.SMTPDataError as e:\n    print(e.smtp_code, e.smtp_error.decode())\n").arg(pRelay);
    // A password found in no account with a sender that matches no account gets the same 451, and
    // server 0 receives no third message.
    c = correr(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), semConta});
    EXPECT_EQ(c.out, QByteArray("451 4.7.0 Credenciais de outra conta\n")) << c.err.constData();
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("0/msg2.eml")));

    // The relay's logs under Documents name, for each sender, the server its mail went to. They
    // must hold trabalho's password neither as plain text nor inside a PLAIN login in base64.
    const QByteArray registos = todosOsFicheiros(home.path() + QStringLiteral("/Documents"));
    EXPECT_TRUE(registos.contains(QStringLiteral("Conta: trabalho@empresa.pt -> localhost:%1").arg(pTrabalho).toUtf8()));
    EXPECT_TRUE(registos.contains("Conta: ana@thunder.pt -> localhost:" + QByteArray::number(pTb)));
    EXPECT_FALSE(registos.contains("segredo-trabalho"));
    // These 21 bytes are the PLAIN form: empty authorisation name, NUL, user, NUL, password. Their
    // first 15 bytes always encode to the same 20 base64 characters whatever follows, so left(20)
    // finds a logged payload however it ends.
    EXPECT_FALSE(registos.contains(QByteArray("\0ana\0segredo-trabalho", 21).toBase64().left(20)));

    // One account back: its file as it was, and the others go on through the relay.
    c = config({QStringLiteral("--repor"), tb});
    // Restoring the Thunderbird account alone gives back prefs.js byte for byte.
    ASSERT_EQ(c.status, 0) << c.err.constData();
    EXPECT_EQ(ler(prefs), prefsJs);
    // casa is still redirected, so its next message still passes through the relay and lands in
    // folder 1 as msg1.
    c = correr(QStringLiteral("msmtp"), {QStringLiteral("-a"), QStringLiteral("casa"), QStringLiteral("x@destino.pt")},
               "Subject: de casa outra vez\r\n\r\nola\r\n");
    EXPECT_EQ(c.status, 0) << c.err.constData();
    EXPECT_TRUE(ler(pasta + QStringLiteral("1/msg1.eml")).contains("Subject: de casa outra vez"));
    // --repor with no key restores every remaining account. The msmtp file returns to its original
    // bytes, nothing is recorded as redirected, and the listing is back to "-".
    c = config({QStringLiteral("--repor")});
    ASSERT_EQ(c.status, 0) << c.err.constData();
    EXPECT_EQ(ler(rc), msmtprc);
    EXPECT_TRUE(contasRedireccionadas().isEmpty());
    EXPECT_EQ(config({QStringLiteral("--listar")}).out, listagem("-"));
}

// The security and port recorded for each msmtp account are the ones msmtp itself reports.
TEST_F(Contas, MsmtpAccountsAreReadAsMsmtpReadsThem) {
    // The accounts set security and port in different ways: a bare tls, tls_starttls with no
    // value, extra spaces and a tab, inheritance from one or two named accounts, and a second
    // defaults block that applies only to the accounts after it. The expected values come from
    // msmtp itself, not from this text.
    const QByteArray texto =
        "defaults\nauth on\n\naccount nua\nhost a.pt\ntls\n\naccount arranque\nhost b.pt\ntls on\ntls_starttls\n\n"
        "account imediata\nhost c.pt\ntls   on\ntls_starttls\toff\n\naccount filha : imediata\nhost d.pt\n\n"
        "account clara\nhost e.pt\n\ndefaults\ntls on\n\naccount depois\nhost f.pt\nport 2525\n\n"
        "account duas : clara, imediata\nhost g.pt\nport 99\n";
    escrever(rc, texto);
    // For each account the parser finds, msmtp --pretend with this file prints the configuration
    // it settled on as "key = value" lines, and those lines are the reference.
    for (const ContaCorreio& c : contasMsmtp(texto, rc)) {
        const Corrida m = correr(QStringLiteral("msmtp"), {QStringLiteral("-C"), rc, QStringLiteral("--pretend"), QStringLiteral("-a"), c.nome});
        ASSERT_EQ(m.status, 0) << m.err.constData();
        QMap<QByteArray, QByteArray> v;
        for (const QByteArray& l : m.out.split('\n'))
            if (const qsizetype igual = l.indexOf(" = "); igual > 0) v.insert(l.left(igual), l.mid(igual + 3));
        // Maps msmtp's output to the listing's words. Any tls value other than on gives Nenhuma.
        // tls on with tls_starttls on gives STARTTLS. tls on with anything else, such as off,
        // gives SSL/TLS.
        const QString seguranca = v.value("tls") != "on"                ? QStringLiteral("Nenhuma")
                                  : v.value("tls_starttls") == "on" ? QStringLiteral("STARTTLS")
                                                                     : QStringLiteral("SSL/TLS");
        EXPECT_EQ(c.seguranca, seguranca) << c.nome.toStdString();
        EXPECT_EQ(QByteArray::number(c.porta), v.value("port")) << c.nome.toStdString();
        EXPECT_EQ(c.servidor.toUtf8(), v.value("host")) << c.nome.toStdString();
    }
}

// A user.js that sets the server takes the same change, or Thunderbird's next start undoes
// it; an OAuth 2.0 account keeps its provider once its host is the relay; a locked server is
// refused; and the way back leaves both files byte for byte.
TEST_F(Contas, ThunderbirdsUserJsOAuthAndLocksAreHonoured) {
    // Four outgoing servers: smtp1 has its host overridden in user.js, smtp2 carries its own
    // oauth2 issuer and scope, smtp3 is locked by the autoconfig file below, and smtp4 has its
    // port set in user.js.
    const QByteArray prefsJs =
        "user_pref(\"mail.identity.id1.smtpServer\", \"smtp1\");\nuser_pref(\"mail.identity.id1.useremail\", \"ana@gmail.com\");\n"
        "user_pref(\"mail.identity.id2.smtpServer\", \"smtp2\");\nuser_pref(\"mail.identity.id2.useremail\", \"ana@empresa.pt\");\n"
        "user_pref(\"mail.identity.id3.smtpServer\", \"smtp3\");\nuser_pref(\"mail.identity.id3.useremail\", \"ana@gerida.pt\");\n"
        "user_pref(\"mail.smtpserver.smtp1.authMethod\", 10);\nuser_pref(\"mail.smtpserver.smtp1.hostname\", \"smtp.antigo.pt\");\n"
        "user_pref(\"mail.smtpserver.smtp2.authMethod\", 10);\nuser_pref(\"mail.smtpserver.smtp2.hostname\", \"smtp.office365.com\");\n"
        "user_pref(\"mail.smtpserver.smtp2.oauth2.issuer\", \"login.microsoftonline.com\");\n"
        "user_pref(\"mail.smtpserver.smtp2.oauth2.scope\", \"https://outlook.office.com/SMTP.Send\");\n"
        "user_pref(\"mail.smtpserver.smtp3.hostname\", \"smtp.gerida.pt\");\n"
        "user_pref(\"mail.identity.id4.smtpServer\", \"smtp4\");\nuser_pref(\"mail.identity.id4.useremail\", \"ana@aspas.pt\");\n"
        "user_pref(\"mail.smtpserver.smtp4.hostname\", \"smtp.aspas.pt\");\n";
    // user.js uses CRLF line ends, a trailing comment after one pref, and single quotes for
    // smtp4's port. The restore at the end must give all of it back unchanged.
    const QByteArray userJs = "// managed\r\nuser_pref(\"mail.smtpserver.smtp1.hostname\", \"smtp.gmail.com\"); // empresa\r\n"
                              "user_pref('mail.smtpserver.smtp4.port', 465);\r\n"
                              "user_pref(\"mail.smtpserver.smtp1.port\", 465);\r\nuser_pref(\"mail.smtpserver.smtp1.try_ssl\", 3);\r\n";
    escrever(prefs, prefsJs);
    escrever(perfil + QStringLiteral("/user.js"), userJs);
    // Relay port 2525, which the redirected smtp1 must carry afterwards.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta Local"), QStringLiteral("2525"));
    // An autoconfig file written as Thunderbird reads it by default: every byte shifted by 13.
    QByteArray cfg = "// admin\nlockPref(\"mail.smtpserver.smtp3.hostname\", \"smtp.gerida.pt\");\n";
    for (char& ch : cfg) ch = char(uchar(ch) + 13);
    escrever(home.path() + QStringLiteral("/tb/thunderbird.cfg"), cfg);
    // ZARP_THUNDERBIRD_DIRS points the code under test at the tb folder of the temporary home,
    // where it looks for thunderbird.cfg.
    qputenv("ZARP_THUNDERBIRD_DIRS", (home.path() + QStringLiteral("/tb")).toUtf8());

    const ClienteLinux& tb = cliente("Mozilla Thunderbird");
    // The account is read with user.js applied, so its server is the user.js host. With port 465
    // and try_ssl 3 from user.js, its security reads SSL/TLS.
    const ContaCorreio gmail = contaDe("Mozilla Thunderbird", prefs + QStringLiteral(":smtp1"));
    EXPECT_EQ(gmail.servidor, QStringLiteral("smtp.gmail.com")) << "what user.js sets wins";
    EXPECT_EQ(gmail.seguranca, QStringLiteral("SSL/TLS"));
    // An empty returned string means the redirect went through; any other string is the message
    // shown to the user.
    ASSERT_EQ(redireccionarLinux(tb, gmail), QString());
    ASSERT_EQ(redireccionarLinux(tb, contaDe("Mozilla Thunderbird", prefs + QStringLiteral(":smtp2"))), QString());
    // The locked hostname is refused with a message naming the pref and the cfg file that locks
    // it.
    EXPECT_EQ(redireccionarLinux(tb, contaDe("Mozilla Thunderbird", prefs + QStringLiteral(":smtp3"))),
              QStringLiteral("O administrador bloqueou mail.smtpserver.smtp3.hostname (lockPref em %1/tb/thunderbird.cfg): "
                             "o assistente não pode alterar esta conta.").arg(home.path()));
    // From here the tb folder is no longer searched. smtp4 is still refused, over its port line in
    // user.js, the only line there written with single quotes.
    qunsetenv("ZARP_THUNDERBIRD_DIRS");
    EXPECT_EQ(redireccionarLinux(tb, contaDe("Mozilla Thunderbird", prefs + QStringLiteral(":smtp4"))),
              QStringLiteral("O user.js do perfil define mail.smtpserver.smtp4.port de uma forma que o assistente não sabe "
                             "alterar: altere-o à mão."));

    const QMap<QByteArray, QByteArray> p = comoOThunderbirdLe(perfil);
    EXPECT_EQ(p.value("mail.smtpserver.smtp1.hostname"), "127.0.0.1");
    EXPECT_EQ(p.value("mail.smtpserver.smtp1.port"), "2525");
    EXPECT_EQ(p.value("mail.smtpserver.smtp1.try_ssl"), "0");
    EXPECT_EQ(p.value("mail.smtpserver.smtp1.oauth2.issuer"), "accounts.google.com");
    EXPECT_TRUE(p.value("mail.smtpserver.smtp1.oauth2.scope").startsWith("https://mail.google.com/"));
    EXPECT_EQ(p.value("mail.smtpserver.smtp2.oauth2.scope"), "https://outlook.office.com/SMTP.Send") << "its own kept";
    EXPECT_EQ(p.value("mail.smtpserver.smtp3.hostname"), "smtp.gerida.pt");
    // copiaAnterior gives the copy of user.js kept before it was edited, and that copy holds the
    // original bytes.
    EXPECT_EQ(ler(copiaAnterior(perfil + QStringLiteral("/user.js"))), userJs);
    // The record of smtp1's redirect keeps the upstream host, port and security as user.js had
    // them. Its senders are only the identity that uses smtp1.
    const auto e = contaRedireccionada(prefs + QStringLiteral(":smtp1"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->endereco + QLatin1Char(':') + QString::number(e->porta) + QLatin1Char(' ') + e->seguranca,
              QStringLiteral("smtp.gmail.com:465 SSL/TLS"));
    EXPECT_EQ(e->remetentes, QStringList{QStringLiteral("ana@gmail.com")});

    // reporLinux with no key restores both files to their exact original bytes.
    ASSERT_EQ(reporLinux(), QString());
    EXPECT_EQ(ler(prefs), prefsJs);
    EXPECT_EQ(ler(perfil + QStringLiteral("/user.js")), userJs);
}

// An account an earlier assistant redirected alone keeps its server when a second one is
// redirected: its senders do not follow the newcomer's server; nor does a sender move to a
// third account's server.
TEST_F(Contas, AnAccountRedirectedBeforeKeepsItsServerWhenAnotherComes) {
    escrever(rc, "account velha\nhost 127.0.0.1\nport 2525\ntls off\nfrom ana@velha.pt\n\n"
                 "account nova\nhost smtp.nova.pt\nport 587\ntls on\nfrom ana@nova.pt\n\n"
                 "account gemea\nhost smtp.outra.pt\nfrom Ana@Nova.pt\n");
    // Registry values that record velha as the one redirected account, with its former server
    // smtp.velha.pt:465 and SSL/TLS.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta Local"), QStringLiteral("2525"));
    for (const auto& [nome, valor] : {std::pair{"Endereco SMTP", "smtp.velha.pt"}, {"Porta SMTP", "465"},
                                      {"OldEndereco SMTP", "smtp.velha.pt"}, {"OldPorta SMTP", "465"}, {"Seguranca SMTP", "SSL/TLS"}})
        gravarValor(Hive::CurrentUser, kChaveZarp, QString::fromLatin1(nome), QString::fromLatin1(valor));
    // Chave holds velha's key, rc followed by ":velha". It is written with cfg::gravarValorUtf8,
    // and it names a path with Greek letters.
    cfg::gravarValorUtf8(cfg::kChaveZarp, QStringLiteral("Chave"), rc + QStringLiteral(":velha"));
    // Redirecting nova must succeed while velha is recorded this way.
    ASSERT_EQ(redireccionarLinux(cliente("msmtp (mutt, neomutt)"), contaDe("msmtp (mutt, neomutt)", rc + QStringLiteral(":nova"))), QString());
    const QByteArray antes = ler(rc);
    // gemea's sender equals nova's when letter case is ignored, and nova already goes through the
    // relay to smtp.nova.pt:587. gemea is therefore refused with a message naming nova's server
    // and key, and the file stays as it was.
    EXPECT_EQ(redireccionarLinux(cliente("msmtp (mutt, neomutt)"), contaDe("msmtp (mutt, neomutt)", rc + QStringLiteral(":gemea"))),
              QStringLiteral("O remetente ana@nova.pt já envia pelo ZARP Plug-in para smtp.nova.pt:587 (%1:nova); a conta não foi alterada.")
                  .arg(rc)) << "one sender, two servers: the relay could not tell whose credentials go where";
    EXPECT_EQ(ler(rc), antes);
    // Each sender still resolves to its own former server. velha keeps smtp.velha.pt:465 from the
    // recorded values rather than nova's server, and the Endereco SMTP registry value is
    // untouched.
    const auto velha = contaDoRemetente("ana@velha.pt");
    const auto nova = contaDoRemetente("ana@nova.pt");
    ASSERT_TRUE(velha && nova);
    EXPECT_EQ(velha->endereco + QLatin1Char(':') + QString::number(velha->porta), QStringLiteral("smtp.velha.pt:465"));
    EXPECT_EQ(nova->endereco + QLatin1Char(':') + QString::number(nova->porta), QStringLiteral("smtp.nova.pt:587"));
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Endereco SMTP")), QStringLiteral("smtp.velha.pt"));
    // Restoring velha alone writes its recorded server, port and security back into the file,
    // while nova stays redirected to smtp.nova.pt.
    ASSERT_EQ(reporLinux(rc + QStringLiteral(":velha")), QString());
    const ContaCorreio reposta = contaDe("msmtp (mutt, neomutt)", rc + QStringLiteral(":velha"));
    EXPECT_EQ(reposta.servidor + QLatin1Char(':') + QString::number(reposta.porta) + QLatin1Char(' ') + reposta.seguranca,
              QStringLiteral("smtp.velha.pt:465 SSL/TLS"));
    EXPECT_EQ(contaDoRemetente("ana@nova.pt")->endereco, QStringLiteral("smtp.nova.pt"));
}
