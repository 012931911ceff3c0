// TLS toward the upstream server: STARTTLS and TLS from the first byte, and every
// refused certificate ending the message before anything of it goes out.
#include "cert_fixture.h"
#include "relay/respostas.h"
#include "upstream_fixture.h"

namespace {
// Builds the path of a certificate file kept under the tests' data/tls folder.
QString tls(const char* file) { return QStringLiteral(TESTS_DIR "/data/tls/") + QLatin1String(file); }

// The check is case-insensitive only on the line's side. The verb must be passed already in upper
// case.
bool anyLineStarts(const QList<QByteArray>& lines, const QByteArray& verb) {
    for (const QByteArray& l : lines)
        if (l.toUpper().startsWith(verb)) return true;
    return false;
}
}  // namespace

// Before each test, a root certificate is installed in the "Root" store so that the test servers'
// certificates have a root to be checked against.
class UpstreamTls : public Upstream {
protected:
    void SetUp() override {
        Upstream::SetUp();
        devca::instalar(QStringLiteral("Root"), QStringLiteral("../tls/tls-root.crt"), QStringLiteral("tls-root.crt"));
    }
};

TEST_F(UpstreamTls, StartTlsBeforeCredentialsByNameAndByAddress) {
    srv.useTls(ScriptServer::Tls::StartTls, tls("server.pem"), true);
    // The same server certificate must verify whether the relay dials the numeric address or the
    // name, and the trace must report CN=localhost both times.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        configuracao().enderecoSmtp = host;
        srv.lines.clear();
        // The relay's answer to the client must be exactly the reply the server gave to the text.
        ASSERT_EQ(message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"}), srv.textReply) << trace.text().toStdString();
        // The client's AUTH line may go out only after STARTTLS and a second EHLO. The first five
        // lines upstream must come in exactly this order.
        EXPECT_EQ(srv.lines.mid(0, 5), QList<QByteArray>({"EHLO cliente\r\n", "STARTTLS\r\n", "EHLO cliente\r\n",
                                                          "AUTH PLAIN AGFuYQBzZWdyZWRv\r\n", "MAIL FROM:<eu@origem.pt>\r\n"}));
        EXPECT_EQ(srv.texts.last(), kText + "\r\n.\r\n");
        EXPECT_TRUE(trace.text().contains(QStringLiteral(", servidor verificado: CN=localhost")));
        // The credentials the client sent must never be written to the trace.
        EXPECT_FALSE(trace.text().contains(QStringLiteral("AGFuYQBzZWdyZWRv")));
        // QUIT ends this session, and a new client reads its greeting, so the second host starts
        // from a clean connection.
        quit();
        c = client();
        readReply(*c);
    }
}

// A client that says HELO still has the relay speak EHLO upstream, under a name of its own. The
// same EHLO line is repeated after STARTTLS.
TEST_F(UpstreamTls, HeloClientGetsAnEhloOfOursAndTlsFromTheFirstByteWorks) {
    srv.useTls(ScriptServer::Tls::StartTls, tls("server.pem"));
    say(*c, "HELO cliente\r\n");
    ASSERT_EQ(message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"}, false), srv.textReply) << trace.text().toStdString();
    EXPECT_TRUE(srv.lines[0].startsWith("EHLO ") && srv.lines[0] != "EHLO cliente\r\n");
    // srv.lines[0] is the relay's own EHLO, so the line after STARTTLS must be identical to it.
    EXPECT_EQ(srv.lines.mid(1, 4), QList<QByteArray>({"STARTTLS\r\n", srv.lines[0], "AUTH PLAIN AGFuYQBzZWdyZWRv\r\n",
                                                      "MAIL FROM:<eu@origem.pt>\r\n"}));
    quit();

    // The second half changes only the port and the security setting, to reach a server that
    // starts TLS at once.
    ScriptServer direct;
    direct.useTls(ScriptServer::Tls::Immediate, tls("server.pem"));
    configuracao().portaSmtp = direct.port();
    configuracao().segurancaSmtp = QStringLiteral("SSL/TLS");
    c = client();
    readReply(*c);
    ASSERT_EQ(message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"}), direct.textReply) << trace.text().toStdString();
    // Here the client said EHLO, and its line goes upstream unchanged.
    EXPECT_EQ(direct.lines.first(), QByteArray("EHLO cliente\r\n"));
    EXPECT_EQ(direct.texts, QList<QByteArray>({kText + "\r\n.\r\n"}));
    EXPECT_TRUE(trace.text().contains(QStringLiteral(", servidor verificado: CN=localhost")));
}

// Each refused certificate, and a server with no STARTTLS, must end the message with 451. Nothing
// of it may reach the server, and exactly one box must say why and for which host and port.
TEST_F(UpstreamTls, RefusedServerEndsTheMessageBeforeAnythingGoesOut) {
    struct Case {
        const char* pem;           // empty: a server without TLS
        const char* security;
        QString reason;
    };
    const QList<Case> cases = {
        {"self.pem", "Automatica", QStringLiteral("O certificado do servidor é auto-assinado.")},
        {"unknown.pem", "Automatica", QStringLiteral("emitido por uma entidade desconhecida")},
        {"expired.pem", "STARTTLS", QStringLiteral("O certificado do servidor expirou.")},
        {"other.pem", "Automatica", QStringLiteral("O certificado do servidor pertence a outro nome.")},
        {"expired.pem", "SSL/TLS", QStringLiteral("O certificado do servidor expirou.")},
        {"", "STARTTLS", QStringLiteral("O servidor não oferece STARTTLS.")},
    };
    for (const Case& k : cases) {
        const std::string name = std::string(k.pem) + "/" + k.security;
        ScriptServer s;
        // Only the "SSL/TLS" setting gets a server that starts TLS at once. The other settings are
        // paired with STARTTLS.
        const bool immediate = QByteArray(k.security) == "SSL/TLS";
        // An empty pem string leaves the server without TLS at all.
        if (*k.pem) s.useTls(immediate ? ScriptServer::Tls::Immediate : ScriptServer::Tls::StartTls, tls(k.pem), true);
        configuracao().portaSmtp = s.port();
        configuracao().segurancaSmtp = QString::fromLatin1(k.security);
        ui.boxes.clear();
        // The relay's answer to the message is followed by whatever it sends until it closes. A
        // positive reply slipped in after the 451 would therefore also be seen.
        QByteArray seen = message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"});
        seen += readUntilClosed(*c);
        EXPECT_TRUE(seen.startsWith("451 ")) << name << ": " << seen.constData();
        EXPECT_FALSE(anyPositive(seen)) << name;
        // Neither MAIL nor AUTH may reach a server whose certificate was refused.
        EXPECT_FALSE(anyLineStarts(s.lines, "MAIL") || anyLineStarts(s.lines, "AUTH")) << name;
        EXPECT_TRUE(s.texts.isEmpty()) << name;
        ASSERT_EQ(ui.boxes.size(), 1) << name;
        EXPECT_TRUE(ui.boxes[0].text.contains(k.reason)) << name << ": " << ui.boxes[0].text.toStdString();
        EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("127.0.0.1 : %1").arg(s.port()))) << name;
        // The trace must open with the not-sent notice followed by the secure-connection text.
        EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada!\r\nLigação segura"))) << name;
        // The relay must be ready for the next client without delay, and a new client replaces the
        // one the relay closed.
        ASSERT_TRUE(nextClientServedAtOnce()) << name;
        c = client();
        readReply(*c);
    }
}

// A 454 to STARTTLS ends the message with only EHLO and STARTTLS sent, never a plain retry. The
// "Nenhuma" setting then sends without STARTTLS even though the server offers it.
TEST_F(UpstreamTls, RefusedStartTlsNeverFallsBackAndNenhumaStaysPlain) {
    srv.ehlo = "250-roteiro\r\n250 STARTTLS\r\n";
    srv.respond = [](const QByteArray& l) { return l.startsWith("STARTTLS") ? QByteArray("454 4.7.0 indisponivel\r\n") : QByteArray(); };
    QByteArray seen = message();
    seen += readUntilClosed(*c);
    EXPECT_FALSE(anyPositive(seen));
    EXPECT_EQ(srv.lines, QList<QByteArray>({"EHLO cliente\r\n", "STARTTLS\r\n"}));
    ASSERT_TRUE(nextClientServedAtOnce());

    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");
    srv.lines.clear();
    c = client();
    readReply(*c);
    EXPECT_EQ(message(), srv.textReply);
    EXPECT_FALSE(srv.lines.contains("STARTTLS\r\n"));
}

// Ports from 32768 up do not fit a signed 16-bit integer. The relay must still dial this one and
// deliver the text once.
TEST_F(UpstreamTls, UpstreamOnAPortAbove32767) {
    ScriptServer high(40000);
    ASSERT_GE(high.port(), 40000);
    configuracao().portaSmtp = high.port();
    EXPECT_EQ(message(), high.textReply);
    EXPECT_EQ(high.texts.size(), 1);
}

// A server that agrees to STARTTLS and then stalls, or slips clear text behind its 220.
TEST_F(UpstreamTls, StalledOrInjectedStartTlsEndsTheMessage) {
    // The engine is rebuilt with these options for both cases.
    restartWith(EngineOptions{0, 400, 400, 60000});
    // "stalled" agrees to STARTTLS and then sends nothing. "injected" puts clear-text EHLO replies
    // after its 220 in the same answer.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"stalled", "220 go\r\n"},
        {"injected", "220 go\r\n250-roteiro\r\n250 AUTH PLAIN\r\n"},
    };
    for (const auto& [name, answer] : cases) {
        ScriptServer s;
        s.ehlo = "250-roteiro\r\n250 STARTTLS\r\n";
        s.respond = [answer](const QByteArray& l) { return l.startsWith("STARTTLS") ? answer : QByteArray(); };
        configuracao().portaSmtp = s.port();
        ui.boxes.clear();
        QByteArray seen = message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"});
        seen += readUntilClosed(*c);
        EXPECT_TRUE(seen.startsWith("451 ")) << name << ": " << seen.constData();
        // Nothing beyond STARTTLS may be sent in either case, so the credentials never travel in
        // clear text.
        EXPECT_EQ(s.lines, QList<QByteArray>({"EHLO cliente\r\n", "STARTTLS\r\n"})) << name;
        ASSERT_EQ(ui.boxes.size(), 1) << name;
        EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("127.0.0.1 : %1").arg(s.port()))) << name;
        ASSERT_TRUE(nextClientServedAtOnce()) << name;
        c = client();
        readReply(*c);
    }
}

// A server that speaks TLS from the first byte on a port other than 465 waits for us as we
// wait for its greeting: the client hears 451, and the user is told which setting helps.
TEST_F(UpstreamTls, ServerThatNeverGreetsEndsTheMessageWithAHintAboutTls) {
    // Only the greeting wait is shortened, to 300 ms, so a server that never greets is given up on
    // quickly.
    EngineOptions opcoes{0};
    opcoes.greetingTimeoutMs = 300;
    restartWith(opcoes);
    ScriptServer direct;
    direct.useTls(ScriptServer::Tls::Immediate, tls("server.pem"));
    configuracao().portaSmtp = direct.port();
    EXPECT_EQ(message(), kSemResposta);
    // The trace must point the user at the setting that fixes this.
    EXPECT_TRUE(trace.text().contains(QStringLiteral("\"Seguranca SMTP\" = \"SSL/TLS\""))) << trace.text().toStdString();
    ASSERT_FALSE(ui.boxes.isEmpty());
    EXPECT_TRUE(ui.boxes.last().text.contains(QStringLiteral("TLS desde o primeiro byte")));
    EXPECT_TRUE(direct.texts.isEmpty());

    // With SSL/TLS set, the same server must take the next message. The wait on soc ensures the
    // relay is listening again first.
    configuracao().segurancaSmtp = QStringLiteral("SSL/TLS");
    ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
    c = client();
    readReply(*c);
    EXPECT_EQ(message(), direct.textReply);
}
