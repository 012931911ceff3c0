// A hostile or broken upstream, one fault per session, with Python's smtplib as the mail
// client: it hears a success only when the server took the text with 250.
#include <QElapsedTimer>
#include <QProcess>

#include "engine_fixture.h"
#include "script_server.h"
#include "settings/contacts.h"

namespace {
// Sends one message and says QUIT; prints what the client was told at each step.
const QString kClient = QStringLiteral(R"(
import smtplib, sys
out = []
try:
    s = smtplib.SMTP('127.0.0.1', int(sys.argv[1]), timeout=15)
    try:
        s.sendmail('eu@origem.pt', ['a@x.pt', 'b@x.pt'], b'Subject: t\r\n\r\ncorpo\r\n')
        out.append('accepted')
    except smtplib.SMTPResponseException as e:
        out.append('refused %d' % e.smtp_code)
    except smtplib.SMTPServerDisconnected:
        out.append('dropped')
    try:
        out.append('quit %d' % s.quit()[0])
    except Exception:
        out.append('closed')
except Exception as e:
    out.append(type(e).__name__)
print(' '.join(out))
)");

// Picks out one command for a fault: the reply comes back only when the line, upper-cased, starts
// with the verb, so "mail from" is caught like "MAIL FROM". Any other line gets an empty array.
QByteArray onlyFor(const QByteArray& verb, const QByteArray& reply, const QByteArray& line) {
    return line.toUpper().startsWith(verb) ? reply : QByteArray();
}
}  // namespace

// Each test runs against a relay engine built here with its own options. The two recipients the
// Python client names are known contacts.
class UpstreamFaults : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Replaces the engine the base fixture set up with one built on these options. Every
        // session in these tests goes through this engine.
        engine = std::make_unique<RelayEngine>(soc, ui, trace, EngineOptions{0, 600, 600, 60000});
        configuracao().enderecoSmtp = QStringLiteral("127.0.0.1");
        // Both addresses kClient sends to get a contact with kNunca, so every session reaches the
        // recipients step with known recipients.
        for (const char* r : {"a@x.pt", "b@x.pt"}) criarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kNunca});
    }

    // What smtplib was told, and how long it took.
    std::pair<QByteArray, qint64> send() {
        // The clock starts before the process does, so the elapsed time includes Python's start-up
        // as well as the SMTP session.
        QElapsedTimer t;
        t.start();
        QProcess p;
        // With "-c", Python puts "-c" in sys.argv[0], so the port given here is the sys.argv[1]
        // the script reads.
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), kClient, QString::number(port)});
        // A client still running after 30 s only fails this expectation. The output read below is
        // then whatever it had printed so far.
        EXPECT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
        // Standard error is joined to the output so that a Python traceback shows up in the
        // compared string instead of an empty one. trimmed() drops the newline print adds.
        return {(p.readAllStandardOutput() + p.readAllStandardError()).trimmed(), t.elapsed()};
    }

    // Proves a faulty session left the relay able to serve again. soc must come back to exactly
    // one entry within 5 s. A fresh client must then get the greeting within 3 s, and after it
    // leaves, soc must settle at one entry again.
    bool nextClientServed() {
        if (!waitFor([&] { return soc.count() == 1; }, 5000)) return false;
        QTcpSocket next;
        next.connectToHost(QStringLiteral("127.0.0.1"), port);
        // The && keeps readReply from running on a socket that never connected.
        const bool served = next.waitForConnected(3000) && readReply(next, 3000) == QByteArray("220 ZARP Plug-in\r\n");
        next.disconnectFromHost();
        // The last wait runs only when the probe client was served, so a failed greeting returns
        // false at once.
        return served && waitFor([&] { return soc.count() == 1; }, 5000);
    }
};

// Each case puts one fault in one upstream session and checks what smtplib was told. The first
// word comes from sendmail and the last from QUIT. "closed" means the quit call itself raised, so
// the relay had already closed the connection.
TEST_F(UpstreamFaults, NoSuccessReachesTheClientUnlessTheServerTookTheText) {
    struct Case {
        const char* name;
        std::function<void(ScriptServer&)> arrange;
        QByteArray told;  // what smtplib prints
    };
    // Builds an arrange step that aims one scripted reply at a single verb through onlyFor.
    auto respond = [](QByteArray verb, QByteArray reply) {
        return [verb, reply](ScriptServer& s) { s.respond = [verb, reply](const QByteArray& l) { return onlyFor(verb, reply, l); }; };
    };
    // Most faults must reach smtplib as 451. A 421 from upstream reaches it as 421. Only the last
    // four cases, where the server took the text with 250 or merely stalled on QUIT, may end in
    // "accepted".
    const QList<Case> cases = {
        {"extra reply after MAIL", respond("MAIL", "250 ok\r\n250 ok outra vez\r\n"), "refused 451 closed"},
        {"extra reply after the greeting", [](ScriptServer& s) { s.greeting = "220 ola\r\n250 extra\r\n"; }, "refused 451 closed"},
        {"250 to DATA", respond("DATA", "250 dados?\r\n"), "refused 451 closed"},
        {"221 to the text", [](ScriptServer& s) { s.textReply = "221 adeus\r\n"; }, "refused 451 closed"},
        {"221 as the greeting", [](ScriptServer& s) { s.greeting = "221 adeus\r\n"; }, "refused 451 closed"},
        {"421 as the greeting", [](ScriptServer& s) { s.greeting = "421 4.3.2 ocupado\r\n"; }, "refused 421 closed"},
        {"421 to EHLO", respond("EHLO", "421 4.3.2 ocupado\r\n"), "refused 421 closed"},
        {"421 to MAIL", respond("MAIL", "421 4.3.2 ocupado\r\n"), "refused 421 closed"},
        {"421 to RCPT", respond("RCPT", "421 4.3.2 ocupado\r\n"), "refused 421 closed"},
        {"421 to DATA", respond("DATA", "421 4.3.2 ocupado\r\n"), "refused 421 closed"},
        {"421 to the text", [](ScriptServer& s) { s.textReply = "421 4.3.2 ocupado\r\n"; }, "refused 421 closed"},
        {"close after 354", respond("DATA", "354 envie\r\n" + ScriptServer::kDrop), "refused 451 closed"},
        {"close after the text", [](ScriptServer& s) { s.textReply = ScriptServer::kDrop; }, "refused 451 closed"},
        {"a reply line that never ends", respond("MAIL", ScriptServer::kFlood), "refused 451 closed"},
        {"silence after the text", [](ScriptServer& s) { s.textReply = ScriptServer::kSilent; }, "refused 451 closed"},
        {"replies split at every byte", [](ScriptServer& s) { s.byteAtATime = true; }, "accepted quit 221"},
        {"silence after QUIT", respond("QUIT", ScriptServer::kSilent), "accepted quit 221"},
        // Once the server took the text, what comes with its 250 cannot unsay it.
        {"250 and 421 in one segment", [](ScriptServer& s) { s.textReply = "250 ok queued\r\n421 4.3.2 bye\r\n"; },
         "accepted quit 221"},
        {"250 and garbage in one segment", [](ScriptServer& s) { s.textReply = "250 ok queued\r\nlixo"; }, "accepted quit 221"},
    };
    // Every case gets a fresh ScriptServer on its own port, and the relay is pointed at that port
    // before the client starts.
    for (const Case& k : cases) {
        ScriptServer s;
        k.arrange(s);
        configuracao().portaSmtp = s.port();
        const auto [told, ms] = send();
        // On a mismatch, the first 2000 characters of the relay's trace are printed alongside the
        // case name.
        EXPECT_EQ(told, k.told) << k.name << "\n" << trace.text().left(2000).toStdString();
        // An accepted message must have arrived upstream exactly once. No case, accepted or not,
        // may deliver the text twice.
        if (k.told.startsWith("accepted")) {
            EXPECT_EQ(s.texts.size(), 1) << k.name;
        }
        EXPECT_LE(s.texts.size(), 1) << k.name;
        // smtplib would wait up to 15 s, so staying under 5 s shows the relay itself cut each
        // stall short.
        EXPECT_LT(ms, 5000) << k.name;
        // 16 << 20 is 16,777,216. An endless reply line must be abandoned before the server has
        // pushed that much.
        EXPECT_LT(s.flooded, 16 << 20) << k.name << ": the relay went on reading an endless line";
        // A fault must not leave the relay unable to take the next connection.
        EXPECT_TRUE(nextClientServed()) << k.name;
        // Message boxes shown for one case are dropped so they do not pile up into the next.
        ui.boxes.clear();
    }
}

// Where the message ends before any server could take it, the client still hears a
// 4xx answer to its "." at once, and the connection closes behind it.
TEST_F(UpstreamFaults, MessagesThatCannotGoAreAnsweredWithATemporaryFailure) {
    // Listening and then closing yields a loopback port with nothing behind it, so the relay's
    // connection is refused.
    QTcpServer dead;
    ASSERT_TRUE(listenLoopback(dead));
    configuracao().portaSmtp = dead.serverPort();
    dead.close();
    // The structured bindings here are reused below through std::tie, which assigns the second
    // send's results to the same names.
    auto [told, ms] = send();
    EXPECT_EQ(told, QByteArray("refused 451 closed"));
    EXPECT_LT(ms, 5000);

    // The proxy stands in for the signing destination. Its connection count shows whether anything
    // was sent there.
    ScriptServer proxy;
    configuracao().enderecoZarp = QStringLiteral("127.0.0.1");
    configuracao().portaZarp = proxy.port();
    // Every recipient is rewritten with kSempre, which the test expects to send the message down
    // the signing path.
    for (const char* r : {"a@x.pt", "b@x.pt"}) gravarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kSempre});
    engine->setAssinar([](QByteArray, const Mensagem&) { return QByteArray(); });  // no usable certificate
    std::tie(told, ms) = send();
    EXPECT_EQ(told, QByteArray("refused 451 closed"));
    EXPECT_LT(ms, 5000);
    // Signing failed before any connection, so the proxy must have seen none.
    EXPECT_EQ(proxy.connections, 0);
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada. Problemas ao assinar.")));
}
