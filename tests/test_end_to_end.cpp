// The zarpp program between real mail clients and a real SMTP server (Python's aiosmtpd).
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "cert_fixture.h"
#include "config/linux_clients.h"
#include "config/linux_redirect.h"
#include "script_server.h"
#include "settings/contacts.h"
#include "support.h"

class EndToEnd : public ::testing::Test {
protected:
    TempHome home;
    QString out = home.path() + QStringLiteral("/recebidas");
    quint16 serverPort = portaLivre();
    quint16 relayPort = portaLivre();
    Processo server, relay;

    // extra: the server's TLS options; the relay then uses the given security choice.
    void start(bool withAuth, const QStringList& extra = {}, const QString& security = QStringLiteral("Automatica")) {
        // The output folder must exist before its path is handed to the server script as the place
        // to store messages.
        QDir().mkpath(out);
        // These settings point the relay at the local test server on serverPort, with the security
        // choice given by the caller.
        gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Endereco SMTP"), QStringLiteral("127.0.0.1"));
        gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta SMTP"), QString::number(serverPort));
        gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Seguranca SMTP"), security);
        // Both test recipients are created as contacts with kNunca; the signing test later
        // rewrites them with kSempre after start() has run.
        for (const char* r : {"x@destino.pt", "y@destino.pt"})
            criarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kNunca});
        RegistryStore::closeAll();
        // The server script gets its port and the output folder first, then --auth when asked, and
        // any TLS options from extra last.
        QStringList args = {QStringLiteral(TESTS_DIR "/smtp_server.py"), QString::number(serverPort), out};
        if (withAuth) args << QStringLiteral("--auth");
        args << extra;
        server.p.start(QStringLiteral("/usr/bin/python3"), args);
        // An ASSERT inside this helper ends only start() itself, not the calling test, so a test
        // whose server never printed "ready" goes on and fails on its own later checks; the
        // server's stderr is printed to show why.
        ASSERT_TRUE(waitFor([&] { return server.p.readAllStandardOutput().contains("ready"); }, 15000))
            << server.p.readAllStandardError().constData();
        // The relay listens on relayPort, and every client in these tests connects there.
        relay.p.start(QStringLiteral(ZARPP_BIN), {QStringLiteral("--port"), QString::number(relayPort)});
        // The relay is taken as ready once "Utiliza" reads "Sim"; the stores are closed before
        // each poll, and the poll gives up after 15 s.
        ASSERT_TRUE(waitFor([] {
            RegistryStore::closeAll();
            return lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza")) == QStringLiteral("Sim");
        }, 15000));
    }

    // Starts a client, waits up to 30 s for it to stop and expects exit code 0. The checks are
    // EXPECTs, so a hung or failed client still returns its output. That output is stdout followed
    // by stderr, so the tests can match text from either stream.
    QByteArray runClient(const QString& program, const QStringList& args) {
        QProcess client;
        client.start(program, args);
        EXPECT_TRUE(waitFor([&] { return client.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
        return client.readAllStandardOutput() + client.readAllStandardError();
    }
};

// The body has lines that start with one and two dots. They must reach the server exactly as
// written, with CR LF endings, so no dot is lost or added on the way through the relay.
TEST_F(EndToEnd, SwaksThroughTheRelayToARealServer) {
    start(false);
    const QByteArray talk = runClient(QStringLiteral("swaks"),
        {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(relayPort),
         QStringLiteral("--from"), QStringLiteral("ana@origem.pt"), QStringLiteral("--to"),
         QStringLiteral("x@destino.pt,y@destino.pt"), QStringLiteral("--body"), QStringLiteral("ola\n.ponto\n..dois")});
    EXPECT_TRUE(talk.contains("<-  250 2.0.0 guardada")) << talk.constData();
    EXPECT_TRUE(talk.contains("<-  221-Bye ZARP\n<-  221 Bye")) << talk.constData();
    // Each test starts with an empty output folder, so the first stored message is msg0, and its
    // envelope sender and recipients are in msg0.json.
    const QByteArray stored = bytesDe(out + QStringLiteral("/msg0.eml"));
    EXPECT_TRUE(stored.contains("\r\n\r\nola\r\n.ponto\r\n..dois\r\n")) << stored.constData();
    // Both recipients must appear in the envelope, in the order the client gave them.
    const auto meta = QJsonDocument::fromJson(bytesDe(out + QStringLiteral("/msg0.json"))).object();
    EXPECT_EQ(meta.value(QStringLiteral("from")).toString(), QStringLiteral("ana@origem.pt"));
    EXPECT_EQ(meta.value(QStringLiteral("to")).toVariant().toStringList(),
              QStringList({QStringLiteral("x@destino.pt"), QStringLiteral("y@destino.pt")}));
}

TEST_F(EndToEnd, SmtplibSendsThreeMessagesInOneConnectionWithAuth) {
    // Only with security "Nenhuma" does the relay pass the login on in clear.
    start(true, {}, QStringLiteral("Nenhuma"));  // credentials in clear only by the user's choice
    // Three messages in one connection, with an RSET between the first two. The first body begins
    // with a dot and the third ends with a lone "." line, so the relay's handling of dot-stuffing
    // is checked in both directions.
    const QString script = QStringLiteral(R"(
import smtplib
s = smtplib.SMTP('127.0.0.1', %1, timeout=20)
s.login('ana', 'segredo')
s.sendmail('ana@origem.pt', ['x@destino.pt'], b'Subject: 1\r\n\r\n.primeira\r\n')
s.rset()
s.sendmail('ana@origem.pt', ['y@destino.pt'], b'Subject: 2\r\n\r\nsegunda\r\n')
s.sendmail('ana@origem.pt', ['x@destino.pt', 'y@destino.pt'], b'Subject: 3\r\n\r\nterceira\r\n.\r\n')
print(s.quit())
)").arg(relayPort);
    const QByteArray talk = runClient(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    // The exact bytes must match, so the relay neither adds nor drops anything from each message.
    EXPECT_EQ(bytesDe(out + QStringLiteral("/msg0.eml")), QByteArray("Subject: 1\r\n\r\n.primeira\r\n"));
    EXPECT_EQ(bytesDe(out + QStringLiteral("/msg1.eml")), QByteArray("Subject: 2\r\n\r\nsegunda\r\n"));
    EXPECT_EQ(bytesDe(out + QStringLiteral("/msg2.eml")), QByteArray("Subject: 3\r\n\r\nterceira\r\n.\r\n"));
    const auto meta = QJsonDocument::fromJson(bytesDe(out + QStringLiteral("/msg2.json"))).object();
    // The logins array is turned back into JSON text so the password can be searched for without
    // knowing the array's layout.
    const QString logins = QString::fromUtf8(QJsonDocument(meta.value(QStringLiteral("logins")).toArray()).toJson());
    EXPECT_TRUE(logins.contains(QStringLiteral("segredo"))) << logins.toStdString();
    EXPECT_TRUE(talk.contains("(221, b'Bye ZARP\\nBye')")) << talk.constData();
}

// A signing certificate is installed in "My" along with the development CA chain. The ZARP address
// and port are set to the same test server, so that server also plays the service's proxy.
TEST_F(EndToEnd, SwaksSendsWithZarpAndTheProxyGetsASignatureOpensslAccepts) {
    devca::instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    devca::hierarquia();
    auto put = [](const char* name, const QString& v) { gravarValor(Hive::CurrentUser, kChaveZarp, QString::fromLatin1(name), v); };
    put("Endereco ZARP", QStringLiteral("127.0.0.1"));
    put("Porta ZARP", QString::number(serverPort));
    put("Endereco MAIL", QStringLiteral("proxy@servico.pt"));
    start(false);
    // These contacts are written after start(), so kSempre replaces the kNunca that start() gave
    // them, and mail to them goes through the service.
    for (const char* r : {"x@destino.pt", "y@destino.pt"})
        gravarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kSempre});
    // The stores are closed again after the contacts change.
    RegistryStore::closeAll();

    // The message ends without CR LF. The last check expects it followed by CR LF and then the
    // boundary, which is the ending swaks supplies.
    const QByteArray mail = "From: Ana <ana@origem.pt>\r\nTo: x@destino.pt, y@destino.pt\r\nSubject: com ZARP\r\n\r\nola\r\n.ponto";
    const QString file = home.path() + QStringLiteral("/mail.eml");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mail);
    f.close();
    const QByteArray talk = runClient(QStringLiteral("swaks"),
        {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(relayPort),
         QStringLiteral("--from"), QStringLiteral("ana@origem.pt"), QStringLiteral("--to"),
         QStringLiteral("x@destino.pt,y@destino.pt"), QStringLiteral("--data"), file});
    EXPECT_TRUE(talk.contains("<-  250 2.0.0 guardada")) << talk.constData();

    const auto meta = QJsonDocument::fromJson(bytesDe(out + QStringLiteral("/msg0.json"))).object();
    // The envelope holds only the proxy's mailbox, once, even with two recipients.
    EXPECT_EQ(meta.value(QStringLiteral("to")).toVariant().toStringList(),
              QStringList({QStringLiteral("proxy@servico.pt")}));  // the service is asked once
    const QByteArray stored = bytesDe(out + QStringLiteral("/msg0.eml"));
    // The outer message carries From and To rebuilt from the envelope, with the recipients joined
    // by a comma and no space.
    EXPECT_TRUE(stored.contains("\r\nFrom: ana@origem.pt\r\nTo: x@destino.pt,y@destino.pt\r\n")) << stored.left(500).constData();
    // status 0 means openssl accepted the signature. printed holds its output for the failure
    // message, and content is the signed content checked below.
    const devca::Verified v = devca::verify(stored);
    ASSERT_EQ(v.status, 0) << v.printed.constData();
    // Each original recipient gets its own TO line in the request.
    EXPECT_TRUE(v.content.contains("\t<TO>x@destino.pt</TO>\r\n\t<TO>y@destino.pt</TO>\r\n"));
    // mail.eml is the client's message: swaks ends it with CR LF "." CR LF and stuffs the dot.
    EXPECT_TRUE(v.content.contains("\r\n\r\n" + mail + "\r\n------=_NextPart_OST_Original_")) << v.content.constData();
}

// A submission server that wants STARTTLS before AUTH and MAIL (reached under "Automatica",
// which sends credentials only after it), and one that speaks TLS from the first byte: what
// they store is what the client sent, as without TLS.
TEST_F(EndToEnd, RealClientsThroughTlsServersStoreTheSameBytes) {
    // The root that signed the test server's certificate is installed, so the relay can verify the
    // server's TLS certificate.
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    const QString pem = QStringLiteral(TESTS_DIR "/data/tls/server.pem");
    const QByteArray mail = "Subject: seguro\r\n\r\n.ponto\r\nfim\r\n";
    const QString script = QStringLiteral(R"(
import smtplib
s = smtplib.SMTP('127.0.0.1', %1, timeout=20)
s.login('ana', 'segredo')
s.sendmail('ana@origem.pt', ['x@destino.pt'], %2)
print(s.quit())
)");
    // Turns the bytes into a Python bytes literal by escaping only CR and LF; for example "a\r\n"
    // becomes b'a\r\n'. That is enough here because the message holds no quote or backslash.
    const auto bytesLiteral = [](const QByteArray& b) { return QStringLiteral("b'") + QString::fromLatin1(b).replace(QStringLiteral("\r"), QStringLiteral("\\r")).replace(QStringLiteral("\n"), QStringLiteral("\\n")) + QLatin1Char('\''); };
    // The first pass uses a server that wants STARTTLS, reached under "Automatica". The second
    // uses a server that speaks TLS from the first byte, reached under "SSL/TLS".
    for (const QStringList& tlsArgs : {QStringList{QStringLiteral("--starttls"), pem}, QStringList{QStringLiteral("--tls"), pem}}) {
        const bool immediate = tlsArgs.first() == QStringLiteral("--tls");
        // start() runs once per pass; the end of the loop stops the previous server and relay
        // first.
        start(true, tlsArgs, immediate ? QStringLiteral("SSL/TLS") : QStringLiteral("Automatica"));
        const QByteArray talk = runClient(QStringLiteral("/usr/bin/python3"),
                                          {QStringLiteral("-c"), script.arg(relayPort).arg(bytesLiteral(mail))});
        EXPECT_TRUE(talk.contains("(221,")) << talk.constData();
        const QByteArray swaks = runClient(QStringLiteral("swaks"),
            {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(relayPort),
             QStringLiteral("--auth"), QStringLiteral("PLAIN"), QStringLiteral("--auth-user"), QStringLiteral("ana"),
             QStringLiteral("--auth-password"), QStringLiteral("segredo"), QStringLiteral("--from"),
             QStringLiteral("ana@origem.pt"), QStringLiteral("--to"), QStringLiteral("y@destino.pt"),
             QStringLiteral("--body"), QStringLiteral("por swaks")});
        EXPECT_TRUE(swaks.contains("<-  250 2.0.0 guardada")) << swaks.constData();
        // An exact match shows that a line beginning with a dot arrives unchanged over TLS too.
        EXPECT_EQ(bytesDe(out + QStringLiteral("/msg0.eml")), mail) << tlsArgs.first().toStdString();
        EXPECT_TRUE(bytesDe(out + QStringLiteral("/msg1.eml")).contains("\r\n\r\npor swaks\r\n"));
        for (const char* n : {"/msg0.json", "/msg1.json"}) {
            const auto meta = QJsonDocument::fromJson(bytesDe(out + QLatin1String(n))).object();
            // Both messages, from smtplib and from swaks, must show TLS as used and the login
            // passed on.
            EXPECT_TRUE(meta.value(QStringLiteral("tls")).toBool()) << n << bytesDe(out + QLatin1String(n)).constData();
            EXPECT_TRUE(QJsonDocument(meta.value(QStringLiteral("logins")).toArray()).toJson().contains("segredo")) << n;
        }
        // Cleanup between passes: the server's input is closed and it gets up to 5 s to end, and
        // the relay is terminated. The output folder is removed so the next pass stores at msg0
        // again, and a new server port is picked; relayPort stays the same.
        server.p.closeWriteChannel();
        server.p.waitForFinished(5000);
        relay.p.terminate();
        relay.p.waitForFinished(5000);
        QDir(out).removeRecursively();
        serverPort = portaLivre();
    }
}

// A client that empties its outbox opens the next connection as soon as a message is
// taken, before the relay has even read the QUIT it sent after it.
TEST_F(EndToEnd, TwentyMessagesBackToBackEachInItsOwnConnection) {
    // Each client sends a raw QUIT and closes the socket without waiting for the reply, then opens
    // the next connection at once.
    start(false);
    const QString script = QStringLiteral(R"(
import smtplib
for i in range(20):
    s = smtplib.SMTP('127.0.0.1', %1, timeout=20)
    s.sendmail('ana@origem.pt', ['x@destino.pt'], ('Subject: %d\r\n\r\ncorpo\r\n' % i).encode())
    s.sock.sendall(b'QUIT\r\n')
    s.close()
print('done')
)").arg(relayPort);
    const QByteArray talk = runClient(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    // The only output allowed is "done", so smtplib raised nothing on any of the 20 connections.
    EXPECT_EQ(talk.trimmed(), QByteArray("done")) << talk.constData();
    // Messages msg0 to msg19 must each carry their own index, so none was lost, duplicated or
    // stored out of order.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bytesDe(out + QStringLiteral("/msg%1.eml").arg(i)), QStringLiteral("Subject: %1\r\n\r\ncorpo\r\n").arg(i).toLatin1());
}

// msmtp as the user had it, toward a submission server with STARTTLS; the assistant points it
// at the relay, and the relay carries msmtp's message and login on over STARTTLS.
TEST_F(EndToEnd, MsmtpRedirectedByTheAssistantSendsThroughTheRelayOverStartTls) {
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    QDir().mkpath(out);
    const QString rc = home.path() + QStringLiteral("/.msmtprc");
    QFile f(rc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The msmtp configuration sends to the TLS server's port with auth and tls on; this is the
    // account the assistant must find and redirect.
    f.write(QStringLiteral("defaults\nauth on\ntls on\ntls_trust_file /etc/ssl/certs/ca-certificates.crt\n\n"
                           "account envio\nhost localhost\nport %1\nfrom ana@origem.pt\nuser ana\npassword segredo\n\n"
                           "account default : envio\n").arg(serverPort).toUtf8());
    f.close();
    // Only the owner may read or write the file, since msmtp will not use a configuration file
    // with a password that others can read.
    QFile::setPermissions(rc, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // "Porta Local" tells the redirection which port the relay listens on.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta Local"), QString::number(relayPort));
    const ClienteLinux* msmtp = nullptr;
    // The msmtp entry is found by comparing the address of its format with kFormatoMsmtp; if
    // several entries matched, the last one would be used.
    for (const ClienteLinux& c : clientesLinux())
        if (c.formato == &kFormatoMsmtp) msmtp = &c;
    ASSERT_TRUE(msmtp);
    // The file defines exactly one account, envio; the default line only names it.
    const QList<ContaCorreio> contas = contasLinux(*msmtp);
    ASSERT_EQ(contas.size(), 1);
    // An empty string from redireccionarLinux means the redirection succeeded.
    ASSERT_EQ(redireccionarLinux(*msmtp, contas[0]), QString());
    criarContacto({QStringLiteral("x@destino.pt"), QStringLiteral("x@destino.pt"), kNunca});
    RegistryStore::closeAll();

    // The server is started by hand, not through start(), and no SMTP address, port or security is
    // written for the relay in this test.
    server.p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESTS_DIR "/smtp_server.py"), QString::number(serverPort), out,
                                                         QStringLiteral("--auth"), QStringLiteral("--starttls"),
                                                         QStringLiteral(TESTS_DIR "/data/tls/server.pem")});
    ASSERT_TRUE(waitFor([&] { return server.p.readAllStandardOutput().contains("ready"); }, 15000));
    // The relay is started without --port.
    relay.p.start(QStringLiteral(ZARPP_BIN), {});
    ASSERT_TRUE(waitFor([] {
        RegistryStore::closeAll();
        return lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza")) == QStringLiteral("Sim");
    }, 15000));
    QProcess cliente;
    // msmtp takes the recipient from the command line and the message from stdin; closing the
    // write channel ends the message.
    cliente.start(QStringLiteral("msmtp"), {QStringLiteral("x@destino.pt")});
    cliente.write("From: ana@origem.pt\r\nTo: x@destino.pt\r\nSubject: por msmtp\r\n\r\nola\r\n");
    cliente.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return cliente.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(cliente.exitCode(), 0) << cliente.readAllStandardError().constData();
    // The body reaching the server shows that the relay forwarded msmtp's message.
    EXPECT_TRUE(bytesDe(out + QStringLiteral("/msg0.eml")).contains("\r\n\r\nola\r\n"));
    const auto meta = QJsonDocument::fromJson(bytesDe(out + QStringLiteral("/msg0.json"))).object();
    EXPECT_TRUE(meta.value(QStringLiteral("tls")).toBool());
    EXPECT_TRUE(QJsonDocument(meta.value(QStringLiteral("logins")).toArray()).toJson().contains("segredo"));
}

// OAuth 2.0 tokens from msmtp and smtplib, in one step and in two, reach a server behind
// STARTTLS that checks them: the relay passes each on as its client sent it.
TEST_F(EndToEnd, OAuthTokensOfMsmtpAndSmtplibReachAServerThatChecksThem) {
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    // The token is "ya29." plus 2000 characters, 2005 in all. Base64 of the XOAUTH2 response built
    // from it comes to roughly 2700 characters, which keeps the command under the 4 KiB that msmtp
    // sends.
    const QString token = QStringLiteral("ya29.") + QString(2000, u'k');  // msmtp sends no command over 4 KiB
    // The server accepts only this token, so any change to it on the way through makes the login
    // fail.
    start(true, {QStringLiteral("--starttls"), QStringLiteral(TESTS_DIR "/data/tls/server.pem"), QStringLiteral("--oauth"), token});
    // msmtp speaks in plain text to the relay (--tls=off), and the relay reaches the server over
    // STARTTLS. passwordeval supplies the token by echoing it, and the two runs store msg0 and
    // msg1.
    for (const char* mecanismo : {"xoauth2", "oauthbearer"}) {
        QProcess msmtp;
        msmtp.start(QStringLiteral("msmtp"), {QStringLiteral("--host=127.0.0.1"), QStringLiteral("--port=%1").arg(relayPort),
                                              QStringLiteral("--tls=off"), QStringLiteral("--auth=") + QLatin1String(mecanismo),
                                              QStringLiteral("--user=ana@origem.pt"), QStringLiteral("--passwordeval=echo ") + token,
                                              QStringLiteral("--from=ana@origem.pt"), QStringLiteral("x@destino.pt")});
        msmtp.write("Subject: por msmtp\r\n\r\nola\r\n");
        msmtp.closeWriteChannel();
        ASSERT_TRUE(waitFor([&] { return msmtp.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(msmtp.exitCode(), 0) << mecanismo << msmtp.readAllStandardError().constData();
    }
    // Three smtplib sessions follow: XOAUTH2 with an initial response, XOAUTH2 answering a
    // challenge, and OAUTHBEARER answering a challenge. Each also stores a message, so the last
    // one stored is msg4.
    const QString script = QStringLiteral(R"(
import smtplib, sys
token = sys.argv[1]
xoauth2 = lambda challenge=None: 'user=ana@origem.pt\x01auth=Bearer %s\x01\x01' % token
bearer = lambda challenge=None: 'n,a=ana@origem.pt,\x01auth=Bearer %s\x01\x01' % token
for mechanism, response, one_step in (('XOAUTH2', xoauth2, True), ('XOAUTH2', xoauth2, False), ('OAUTHBEARER', bearer, False)):
    s = smtplib.SMTP('127.0.0.1', %1, timeout=20)
    s.ehlo()
    print(s.auth(mechanism, response, initial_response_ok=one_step))
    s.sendmail('ana@origem.pt', ['x@destino.pt'], b'Subject: por smtplib\r\n\r\nola\r\n')
    s.quit()
)").arg(relayPort);
    // The token is passed as argv[1] rather than pasted into the script text.
    const QByteArray talk = runClient(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, token});
    // Each smtplib session prints the 235 reply to its AUTH, so three must appear.
    EXPECT_EQ(talk.count("(235, b'2.7.0 Autenticado')"), 3) << talk.constData();
    // msg4.json lists every login the server has seen, in order: msmtp's two, then smtplib's
    // three.
    const auto meta = QJsonDocument::fromJson(bytesDe(out + QStringLiteral("/msg4.json"))).object();
    EXPECT_TRUE(meta.value(QStringLiteral("tls")).toBool());
    QStringList vistos;
    for (const QJsonValue& l : meta.value(QStringLiteral("logins")).toArray()) {
        const QJsonArray a = l.toArray();
        // Each login entry is read as mechanism, user and token. The token is reported only as
        // matching or not, so a failure message does not print 2000 characters.
        vistos << a[0].toString() + u' ' + a[1].toString() + (a[2].toString() == token ? QStringLiteral(" certo") : QStringLiteral(" errado"));
    }
    const QString ok = QStringLiteral("ana@origem.pt certo");
    EXPECT_EQ(vistos, QStringList({QStringLiteral("XOAUTH2 ") + ok, QStringLiteral("OAUTHBEARER ") + ok, QStringLiteral("XOAUTH2 ") + ok,
                                   QStringLiteral("XOAUTH2 ") + ok, QStringLiteral("OAUTHBEARER ") + ok}));
}

// A token the server refuses: its error challenge gets the empty line, the client hears 535,
// nothing is stored, and the token is nowhere in the logs, the boxes or the store.
TEST_F(EndToEnd, ARefusedTokenEndsTheMessageAndIsKeptNowhere) {
    devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    // "Salvar" is set to "Sim" before the relay starts, and the scan at the end covers every file
    // under the test home.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Salvar"), QStringLiteral("Sim"));
    start(true, {QStringLiteral("--starttls"), QStringLiteral(TESTS_DIR "/data/tls/server.pem"), QStringLiteral("--oauth"),
                 QStringLiteral("o-bom")});
    const QByteArray mau = "token-mau-secreto";
    // AUTH itself is not where the client hears the refusal. sendmail raises SMTPDataError
    // instead, so the script prints the code and text and then closes the connection.
    const QString script = QStringLiteral(R"(
import smtplib, sys
for mechanism, response, one_step in (('XOAUTH2', 'user=ana\x01auth=Bearer %s\x01\x01', True),
                                      ('OAUTHBEARER', 'n,a=ana,\x01auth=Bearer %s\x01\x01', False)):
    s = smtplib.SMTP('127.0.0.1', %1, timeout=20)
    s.ehlo()
    s.auth(mechanism, lambda challenge=None: response % sys.argv[1], initial_response_ok=one_step)
    try:
        s.sendmail('ana@origem.pt', ['x@destino.pt'], b'Subject: x\r\n\r\nola\r\n')
    except smtplib.SMTPDataError as e:
        print(e.smtp_code, e.smtp_error.decode())
    s.close()  # the relay ends the session of a message that failed
)").arg(relayPort);
    const QByteArray talk = runClient(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, QString::fromLatin1(mau)});
    // One refusal line per mechanism, with the same 535 text.
    EXPECT_EQ(talk, QByteArray("535 5.7.8 Autenticacao recusada pelo servidor\n535 5.7.8 Autenticacao recusada pelo servidor\n"));
    // The server records the reply to each of its error challenges, and the relay must have
    // answered both with an empty line.
    EXPECT_EQ(QJsonDocument::fromJson(bytesDe(out + QStringLiteral("/refusals.json"))).toJson(QJsonDocument::Compact),
              QByteArray(R"([["XOAUTH2",""],["OAUTHBEARER",""]])")) << "the empty line answers each error challenge";
    // A refused login leaves no message stored.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/msg0.eml")));
    // The relay is ended before its output and the files are read.
    relay.p.terminate();
    relay.p.waitForFinished(5000);
    const QByteArray guardado = todosOsFicheiros(home.path()) + relay.p.readAllStandardError() + relay.p.readAllStandardOutput();
    // This is an ASSERT so that the absence checks below cannot pass just because nothing was
    // written at all.
    ASSERT_TRUE(guardado.contains("O servidor recusou o token OAuth 2.0 (status: 401).")) << "the log was written";
    EXPECT_TRUE(guardado.contains("(status: invalid_token)"));
    // Looks for the raw token and for the first 16 characters of the Base64 XOAUTH2 response.
    // Those 16 characters encode its first 12 bytes, so an encoded response written out would be
    // caught.
    for (const QByteArray& segredo : {mau, QByteArray("user=ana\x01" "auth=Bearer " + mau + "\x01\x01").toBase64().left(16)})
        EXPECT_FALSE(guardado.contains(segredo)) << segredo.constData();
}
