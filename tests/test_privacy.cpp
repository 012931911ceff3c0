// Who may use the relay and what it never shows: another local user is refused, a browser
// is cut off, and no credential reaches a trace, a box, a log file or the store.
#include <QDirIterator>
#include <QProcess>
#include <unistd.h>

#include "envelope/base64.h"
#include "platform/paths.h"
#include "platform/peer_owner.h"
#include "relay/respostas.h"
#include "upstream_fixture.h"

namespace {
// A client run as another user: what it heard before the relay hung up.
QByteArray comoOutro(quint16 port, const QStringList& antes = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                                               QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}) {
    const QString script = QStringLiteral(R"(
import socket, sys
s = socket.create_connection(('127.0.0.1', %1), timeout=2)
got = b''
try:
    while len(got) < 200:
        b = s.recv(200)
        if not b:
            break
        got += b
except socket.timeout:
    pass
sys.stdout.buffer.write(got)
)").arg(port);
    QProcess p;
    QStringList args = antes.mid(1);
    args << QStringLiteral("/usr/bin/python3") << QStringLiteral("-c") << script;
    p.start(antes.isEmpty() ? QStringLiteral("/usr/bin/python3") : antes.first(),
            antes.isEmpty() ? QStringList{QStringLiteral("-c"), script} : args);
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 15000);
    return p.readAllStandardOutput();
}

}  // namespace

class Privacy : public Upstream {};

// The kernel names the owner of the other end; netlink first, /proc when netlink is refused,
// and a fixed answer from a test. A client of another user gets no greeting and leaves no trace
// in the session; the user's own is served.
TEST_F(Privacy, OnlyTheRelaysOwnUserIsServed) {
    if (::geteuid() != 0) GTEST_SKIP() << "setpriv needs root";
    c->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    const QList<std::pair<const char*, EngineOptions>> fontes = {
        {"netlink", EngineOptions{0}},
        {"proc", EngineOptions{0, 5 * 60000, 10 * 60000, 10 * 60000, [](qintptr d) { return donoDoPar(d, FonteDono::Proc); }}},
    };
    for (const auto& [nome, opcoes] : fontes) {
        engine = std::make_unique<RelayEngine>(soc, ui, trace, opcoes);
        engine->cmdLimpar_Click();
        ui.captions.clear();
        EXPECT_EQ(comoOutro(port), QByteArray("554 5.7.1 Ligacao recusada\r\n")) << nome;
        EXPECT_TRUE(trace.text().startsWith(QStringLiteral("«««\r\nLigação recusada: o cliente pertence ao utilizador 65534.\r\n»»»")))
            << nome << trace.text().toStdString();
        EXPECT_TRUE(ui.captions.isEmpty()) << nome;
        EXPECT_FALSE(engine->sessao().aEnviar) << nome;
        EXPECT_EQ(soc.count(), 1) << nome;
        EXPECT_TRUE(comoOutro(port, {}).startsWith("220 ZARP Plug-in\r\n")) << nome;
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; })) << nome;
    }
}

TEST_F(Privacy, AClientWhoseOwnerCannotBeFoundIsRefused) {
    c->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    EngineOptions opcoes{0};
    opcoes.donoLigacao = [](qintptr) { return std::optional<uid_t>(); };
    engine = std::make_unique<RelayEngine>(soc, ui, trace, opcoes);
    c = client();
    EXPECT_EQ(readAtLeast(*c, 40, 2000), QByteArray("554 5.7.1 Ligacao recusada\r\n"));
    EXPECT_TRUE(waitDisconnected(*c));
    EXPECT_TRUE(trace.text().contains(QStringLiteral("não foi possível saber a que utilizador pertence o cliente")));
}

// A web page can post to the relay through the browser; a proxy request, or HTTP after a
// greeting or after a message, is no different. The connection ends and nothing goes on.
TEST_F(Privacy, HttpClosesTheConnectionAndNothingGoesUpstream) {
    const QByteArray corpo = "EHLO x\r\nMAIL FROM:<eu@origem.pt>\r\nRCPT TO:<a@x.pt>\r\nDATA\r\nSubject: web\r\n\r\nola\r\n.\r\nQUIT\r\n";
    const QList<std::pair<QByteArray, QByteArray>> casos = {
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1:2525\r\nUser-Agent: Mozilla/5.0\r\nContent-Type: text/plain\r\n\r\n" + corpo, ""},
        {"CONNECT 127.0.0.1:25 HTTP/1.1\r\n\r\n" + corpo, ""},
        {"EHLO cliente\r\nGET / HTTP/1.1\r\n" + corpo, construirRespostas()[kEhlo]},
    };
    for (const auto& [pedido, ouvido] : casos) {
        c->write(pedido);
        EXPECT_EQ(readUntilClosed(*c), ouvido) << pedido.left(20).constData();
        EXPECT_EQ(srv.connections, 0) << pedido.left(20).constData();
        EXPECT_TRUE(trace.text().contains(QStringLiteral("que não é SMTP"))) << trace.text().toStdString();
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
        c = client();
        ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    }
    ASSERT_EQ(message(), srv.textReply);
    c->write("Host: 127.0.0.1\r\nMAIL FROM:<eu@origem.pt>\r\n");
    EXPECT_EQ(readUntilClosed(*c), QByteArray());
    EXPECT_EQ(srv.lines.last(), QByteArray("DATA\r\n")) << "not even QUIT";
    EXPECT_EQ(srv.texts.size(), 1);
}

// Whatever the mechanism, in the first message and in a later one of the same session, no
// user name, password or token, nor their Base64, appears in the trace, a box, a log file,
// a diagnostic copy or the store.
TEST_F(Privacy, NoCredentialIsShownLoggedOrStored) {
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");
    configuracao().salvarLog = true;
    srv.ehlo = "250-roteiro\r\n250 AUTH PLAIN LOGIN\r\n";
    const QByteArray user = "ana.secreta", pass = "s3nh4-forte", token = "ya29.tokenmuitosecreto";
    const QByteArray plain = Base64Encode(QByteArray("\0", 1) + user + QByteArray("\0", 1) + pass);
    const QByteArray xoauth = Base64Encode("user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01");
    const QByteArray cram = Base64Encode(user + " 3dbc88f0624776a737b39093f6eb6427");
    const QByteArray bearer = Base64Encode("n,a=" + user + ",\x01" + "auth=Bearer " + token + "\x01\x01");
    struct Caso {
        const char* nome;
        QList<QByteArray> linhas;
        QByteArray ultima;  // the relay's answer to the last line
    };
    const QList<Caso> casos = {
        {"LOGIN", {"AUTH LOGIN\r\n", Base64Encode(user) + "\r\n", Base64Encode(pass) + "\r\n"}, "235 Autenticado!\r\n"},
        {"LOGIN inline", {"AUTH LOGIN " + Base64Encode(user) + "\r\n", Base64Encode(pass) + "\r\n"}, "235 Autenticado!\r\n"},
        {"PLAIN inline", {"AUTH PLAIN " + plain + "\r\n"}, "235 Ok, prossiga\r\n"},
        {"PLAIN", {"AUTH PLAIN\r\n", plain + "\r\n"}, "235 Ok, prossiga\r\n"},
        {"CRAM-MD5", {"AUTH CRAM-MD5 " + cram + "\r\n"}, "504 5.5.4 Mecanismo nao suportado\r\n"},
        {"XOAUTH2", {"AUTH XOAUTH2 " + xoauth + "\r\n"}, "235 2.7.0 Autenticado\r\n"},
        {"OAUTHBEARER", {"AUTH OAUTHBEARER\r\n", bearer + "\r\n"}, "235 2.7.0 Autenticado\r\n"},
    };
    QString vistos;
    for (const Caso& k : casos) {
        say(*c, "EHLO cliente\r\n");
        QByteArray r;
        for (const QByteArray& l : k.linhas) r = say(*c, l);
        EXPECT_EQ(r, k.ultima) << k.nome;
        say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
        say(*c, "RCPT TO:<a@x.pt>\r\n");
        say(*c, "DATA\r\n");
        EXPECT_EQ(say(*c, kText + "\r\n.\r\n"), srv.textReply) << k.nome;
        // A later message of the session: the client says AUTH again, and the recorded one is replayed.
        for (const QByteArray& l : k.linhas) r = say(*c, l);
        EXPECT_EQ(r, k.ultima) << k.nome;
        EXPECT_EQ(message({}, false), srv.textReply) << k.nome;
        vistos += trace.text();
        quit();
        c = client();
        readReply(*c);
    }
    for (const Caixa& b : ui.boxes) vistos += b.text;
    vistos += ui.captions.join(QString());
    const QByteArray guardado = todosOsFicheiros(Paths::documentsLogFolder()) + todosOsFicheiros(home.path() + QStringLiteral("/.config"));
    ASSERT_TRUE(guardado.contains("C2P:")) << "the logs were written";
    ASSERT_TRUE(vistos.contains(QStringLiteral("AUTH XOAUTH2 xxx...xxx")));
    ASSERT_TRUE(vistos.contains(QStringLiteral("AUTH OAUTHBEARER xxx...xxx")));
    for (const QByteArray& segredo : {user, pass, token, Base64Encode(user), Base64Encode(pass), plain, xoauth, cram, bearer,
                                      plain.left(12), xoauth.left(12), bearer.left(12)}) {
        EXPECT_FALSE(vistos.contains(QString::fromLatin1(segredo))) << segredo.constData();
        EXPECT_FALSE(guardado.contains(segredo)) << segredo.constData();
    }
}

// AUTH is known by what it is, however it is spelt; a blank in front makes no command at all.
// Pipelined behind a first message with 70 KB of NOOPs, the credentials still show nowhere.
TEST_F(Privacy, AuthOfAnySpellingIsNeverShownNorSentInClear) {
    configuracao().salvarLog = true;
    srv.ehlo = "250-roteiro\r\n250 AUTH PLAIN LOGIN\r\n";
    const QByteArray segredo = "S3nhaMuitoSecreta";
    const QByteArray plain = Base64Encode(QByteArray("\0ana@x.pt\0", 10) + segredo);
    const QList<QByteArray> grafias = {"AUTH  PLAIN " + plain + "\r\n", "auth plain " + plain + "\r\n",
                                       "Auth\t PLAIN  " + plain + "\r\n"};
    auto outraVez = [this] {
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
        c = client();
        readReply(*c);
    };
    // "Automatica", and a server without STARTTLS: none of them goes out.
    for (const QByteArray& a : grafias) {
        EXPECT_EQ(message({a}), kSemLigacaoSegura) << a.constData();
        outraVez();
    }
    for (const QByteArray& l : srv.lines) EXPECT_FALSE(l.contains(plain)) << l.constData();
    // Plain SMTP chosen: each is replayed as the client sent it.
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");
    for (const QByteArray& a : grafias) {
        EXPECT_EQ(message({a}), srv.textReply) << a.constData();
        EXPECT_EQ(srv.lines.count(a), 1) << a.constData();
        quit();
        outraVez();
    }
    say(*c, "EHLO cliente\r\n");
    // Nor does a control byte in front, nor one line holding two commands.
    for (const QByteArray& antes : {QByteArray("\t"), QByteArray(" "), QByteArray("\v"), QByteArray("\r"), QByteArray("NOOP\r")})
        EXPECT_EQ(say(*c, antes + "AUTH PLAIN " + plain + "\r\n"), QByteArray("500 ERRO\r\n")) << antes.constData();
    EXPECT_EQ(message({}, false), srv.textReply);
    EXPECT_EQ(std::count_if(srv.lines.begin(), srv.lines.end(), [&](const QByteArray& l) { return l.contains(plain); }), 3)
        << "the refused lines were not replayed";
    QByteArray noops;
    for (int i = 0; i < 12000; ++i) noops += "NOOP\r\n";
    c->write("AUTH PLAIN\r\n" + plain + "\r\n" + noops);
    readUntilClosed(*c, 3000);
    c->abort();
    outraVez();

    QString vistos = trace.text() + ui.captions.join(QString());
    for (const Caixa& b : ui.boxes) vistos += b.text;
    const QByteArray guardado = todosOsFicheiros(Paths::documentsLogFolder()) + todosOsFicheiros(home.path() + QStringLiteral("/.config"));
    ASSERT_TRUE(guardado.contains("C2P:")) << "the logs were written";
    for (const QByteArray& s : {plain, segredo, plain.left(12)}) {
        EXPECT_FALSE(vistos.contains(QString::fromLatin1(s))) << s.constData();
        EXPECT_FALSE(guardado.contains(s)) << s.constData();
    }
}
