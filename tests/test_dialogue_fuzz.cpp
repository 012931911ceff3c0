// Random and mutated client input: the relay never crashes or hangs, and serves normally afterwards.
#include <QRandomGenerator>

#include "engine_fixture.h"
#include "script_server.h"
#include "settings/contacts.h"

namespace {
// Valid and malformed commands, terminator variants with bare CR or LF, a receipt header, and
// single symbols that the address checks react to.
const QList<QByteArray> kPieces = {
    "EHLO x\r\n", "HELO x\r\n", "ehlo\r\n", "MAIL FROM:<a@b.pt>\r\n", "MAIL FROM: a@b.pt SIZE=9\r\n",
    "mail from:\r\n", "RCPT TO:<c@d.pt>\r\n", "RCPT TO:<bad>\r\n", "RCPT TO:<a b@c>\r\n", "RCPT TO:\r\n",
    "RCPT TO:<<>>\r\n", "DATA\r\n", "data\r\n", "RSET\r\n", "NOOP\r\n", "QUIT\r\n", "AUTH LOGIN\r\n",
    "AUTH LOGIN dXNlcg==\r\n", "AUTH PLAIN\r\n", "AUTH PLAIN AGEAYg==\r\n", "dXNlcg==\r\n", ".\r\n",
    "\r\n.\r\n", "\n.\n", "\r.\r", "..\r\n", "Subject: x\r\n\r\n", "Content-Type: multipart/report;\r\n",
    "\r\n", "\r", "\n", ".", "<", ">", ",", "@", " ",
};

const QByteArray kWholeMessage =
    "MAIL FROM:<a@b.pt>\r\nRCPT TO:<c@d.pt>\r\nDATA\r\nSubject: x\r\n\r\ncorpo\r\n.\r\n";

// What the upstream server does in a session: the usual, or one way of failing.
void randomServer(QRandomGenerator& rng, ScriptServer& srv) {
    const QByteArray verbs[] = {"EHLO", "MAIL", "RCPT", "DATA", "QUIT", "RSET", "NOOP"};
    // ScriptServer's own kDrop and kSilent stand beside real refusals and a stray multi-line
    // reply.
    const QByteArray answers[] = {ScriptServer::kDrop, "550 5.1.1 nao\r\n", "451 4.3.0 depois\r\n",
                                  "250-a\r\n250 AUTH PLAIN\r\n", ScriptServer::kSilent, "221 adeus\r\n"};
    srv.respond = nullptr;
    // One session in four answers the message text with one of the six answers; the rest accept
    // with a reply holding "aceite", which the client wait looks for.
    srv.textReply = rng.bounded(4) == 0 ? answers[rng.bounded(6)] : QByteArray("250 2.0.0 aceite\r\n");
    // Half the sessions get no per-verb rule.
    if (rng.bounded(2) == 0) return;
    const QByteArray verb = verbs[rng.bounded(7)];
    const QByteArray answer = answers[rng.bounded(6)];
    // Lines starting with the verb, in any case, get the answer; every other line gets an empty
    // byte array.
    srv.respond = [verb, answer](const QByteArray& l) { return l.toUpper().startsWith(verb) ? answer : QByteArray(); };
}

QByteArray randomBytes(QRandomGenerator& rng, int n) {
    QByteArray b(n, '\0');
    // bounded(256) yields 0 to 255, so every byte value can occur.
    for (char& c : b) c = static_cast<char>(rng.bounded(256));
    return b;
}

// A stream of client bytes made of protocol pieces, noise and the odd huge line.
QByteArray stream(QRandomGenerator& rng) {
    QByteArray out;
    // From 1 to 12 parts.
    const int parts = 1 + static_cast<int>(rng.bounded(12));
    for (int i = 0; i < parts; ++i) {
        // Of 20 values, 0 adds the whole message, 1 to 14 a piece, 15 to 18 from 1 to 40 random
        // bytes, and 19 a run of 0 to 99999 'X', which can pass the overlong-line limit.
        const quint32 kind = rng.bounded(20);
        if (kind == 0) out += kWholeMessage;
        else if (kind < 15) out += kPieces[static_cast<int>(rng.bounded(static_cast<quint32>(kPieces.size())))];
        else if (kind < 19) out += randomBytes(rng, 1 + static_cast<int>(rng.bounded(40)));
        else out += QByteArray(static_cast<int>(rng.bounded(100000)), 'X');
    }
    // One stream in four gets a random byte overwritten, which can break a piece or the whole
    // message.
    if (rng.bounded(4) == 0 && !out.isEmpty()) out[rng.bounded(out.size())] = static_cast<char>(rng.bounded(256));
    return out;
}
}  // namespace

using Fuzz = EngineTest;

// Sessions that reach the decision go on through the replay and the relay stage
// toward a scripted server that answers, refuses, hangs up or stays silent.
TEST_F(Fuzz, FourThousandRandomSessionsNeitherCrashNorHang) {
    engine = std::make_unique<RelayEngine>(soc, ui, trace, EngineOptions{0, 100, 100, 60000});
    ScriptServer srv;
    // The relay stage connects to the script server on loopback.
    configuracao().enderecoSmtp = QStringLiteral("127.0.0.1");
    configuracao().portaSmtp = srv.port();
    // A "never" contact, so the whole message reaches a decision without a question.
    criarContacto({QStringLiteral("c@d.pt"), QStringLiteral("c@d.pt"), kNunca});
    ui.countdownAnswer = 2;
    // A fixed seed makes every run identical, so a failing session can be replayed by its index.
    QRandomGenerator rng(20261208);
    // FUZZ_SESSIONS above zero overrides the 4000 sessions.
    const int kSessions = qEnvironmentVariableIntValue("FUZZ_SESSIONS") > 0 ? qEnvironmentVariableIntValue("FUZZ_SESSIONS") : 4000;
    for (int i = 0; i < kSessions; ++i) {
        // The relay is active in four sessions out of five.
        configuracao().estadoActivo = rng.bounded(5) != 0;
        randomServer(rng, srv);
        QTcpSocket c;
        c.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(c.waitForConnected(3000)) << i;
        const QByteArray bytes = stream(rng);
        qsizetype at = 0;
        while (at < bytes.size()) {
            // From 1 to the bytes left, so writes split anywhere, even inside a command or a
            // terminator.
            const qsizetype n = 1 + rng.bounded(static_cast<quint32>(bytes.size() - at));
            c.write(bytes.mid(at, n));
            c.flush();
            at += n;
            // One write in three lets the event loop run, varying what the engine sees in one
            // read.
            if (rng.bounded(3) == 0) QCoreApplication::processEvents();
        }
        // A client with a whole message may wait for the server's answer before it goes.
        if (bytes.contains(kWholeMessage) && rng.bounded(2) == 0) {
            QByteArray got;
            // Gathers replies for up to 150 ms until the accepting reply arrives or the connection
            // goes.
            waitFor([&] {
                got += c.readAll();
                return got.contains("aceite") || c.state() != QAbstractSocket::ConnectedState;
            }, 150);
        }
        // Half the clients reset the connection, half close it in order.
        if (rng.bounded(2) == 0) c.abort();
        else c.disconnectFromHost();
        // The engine must be listening again within 5 s after each session.
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }, 5000)) << "session " << i << " hung";
        // Cleared each session, so the recorded UI calls do not pile up over thousands of
        // sessions.
        ui.boxes.clear();
        ui.prompts.clear();
        ui.sendQuestions.clear();
        ui.captions.clear();
    }
    // For 4000 sessions, more than 40 must have delivered text to the server.
    EXPECT_GT(srv.texts.size(), kSessions / 100) << "too few sessions reached the relay stage";
    // Active again, so the final check sees normal service.
    configuracao().estadoActivo = true;
    auto c = client();
    EXPECT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    // The last 14 bytes close the usual EHLO reply.
    EXPECT_EQ(say(*c, "EHLO depois\r\n").right(14), QByteArray("250 8BITMIME\r\n"));
    EXPECT_EQ(say(*c, "MAIL FROM:<a@b.pt>\r\n"), QByteArray("250 OK\r\n"));
}
