// The relay toward the upstream server: the replay, the joined stage and every way it can fail.
#include "upstream_fixture.h"

// The fixture helper message() runs one whole client transaction through the relay and returns the
// client's last reply. Here that reply must equal the server's own answer to the text, so the
// relay passes that answer back unchanged. On failure, the trace is printed to show why.
TEST_F(Upstream, PlainMessageReachesTheServerAndItsAnswerReachesTheClient) {
    EXPECT_EQ(message(), srv.textReply) << trace.text().toStdString();
    ASSERT_EQ(srv.texts.size(), 1);
    // The text reaches the server byte for byte, followed by its terminating line.
    EXPECT_EQ(srv.texts[0], kText + "\r\n.\r\n");
    // The commands are replayed in the client's order, with one RCPT per recipient. No QUIT
    // appears yet, because quit() has not been called at this point.
    EXPECT_EQ(srv.lines, QList<QByteArray>({"EHLO cliente\r\n", "MAIL FROM:<eu@origem.pt>\r\n", "RCPT TO:<a@x.pt>\r\n",
                                            "RCPT TO:<b@x.pt>\r\n", "RCPT TO:<c@x.pt>\r\n", "DATA\r\n"}));
    EXPECT_EQ(quit(), QByteArray("221-Bye ZARP\r\n221 Bye\r\n"));
    ASSERT_EQ(soc.count(), 1);
    // The trace lists the recipients in the reverse of their RCPT order (c, b, a), so any change
    // in how recipients are collected shows up here first.
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral(
        "Mensagem enviada para o(s) seguinte(s) destinatário(s):\r\n\tc@x.pt\r\n\tb@x.pt\r\n\ta@x.pt\r\n")));
    // A successful send raises both captions, the one for sending without ZARP and the one for a
    // sent message, and opens no message box.
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Envio de mensagem sem ZARP")));
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Mensagem enviada!")));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(Upstream, ReplayTraceKeepsTheTextPrivate) {
    message();
    // The trace names the upstream server by the loopback address and by the fixture server's
    // actual port.
    EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nEnvio de e-mail sem ZARP:\r\nPara o Servidor 127.0.0.1 : %1").arg(srv.port())));
    EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nS2C: 220 roteiro ESMTP\r\n\r\nP2S:\tEHLO cliente\r\n")));
    // The 354 line carries an extra 450 tag in the trace, and a placeholder line stands in for the
    // text itself.
    EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nS2C [adicionar 450]: 354 envie\r\n\r\n\t... CONTEÚDO DO MAIL (PRIVADO) ...\r\n")));
    // Together with the placeholder check above, this guards against any part of the text leaking
    // into the trace.
    EXPECT_FALSE(trace.text().contains(QStringLiteral("corpo")));
}

TEST_F(Upstream, MoreMessagesInOneConnectionAfterRsetAndAfterANewMailFrom) {
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");  // credentials in clear only by the user's choice
    // Three messages travel over one client connection: the first carries AUTH, the second follows
    // RSET, and the third follows a bare new MAIL FROM.
    ASSERT_EQ(message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"}), srv.textReply);
    // From here on the server advertises AUTH, so the later upstream sessions are opened toward a
    // server that asks for credentials.
    srv.ehlo = "250-roteiro\r\n250 AUTH PLAIN LOGIN\r\n";
    EXPECT_EQ(say(*c, "RSET\r\n"), QByteArray("250 OK\r\n"));
    ASSERT_EQ(message({}, false, "Subject: dois\r\n\r\nsegunda\r\n"), srv.textReply);
    // The third transaction is typed by hand without EHLO or AUTH. MAIL FROM still gets an
    // immediate 250, because the relay answers it locally.
    c->write("MAIL FROM:<eu@origem.pt>\r\n");
    EXPECT_EQ(readReply(*c), QByteArray("250 OK\r\n"));
    for (const QByteArray& r : kRcpts) say(*c, "RCPT TO:<" + r + ">\r\n");
    say(*c, "DATA\r\n");
    c->write("Subject: tres\r\n\r\nterceira\r\n.\r\n");
    // The longer wait allows for the relay contacting the server only after the text ends, and
    // replaying the session before the text.
    EXPECT_EQ(readReply(*c, 5000), srv.textReply);
    ASSERT_EQ(srv.texts.size(), 3);
    // The second text keeps an extra CRLF before the terminator and the third does not, matching
    // what the client wrote in each case. The relay forwards the text as given.
    EXPECT_EQ(srv.texts[1], QByteArray("Subject: dois\r\n\r\nsegunda\r\n\r\n.\r\n"));
    EXPECT_EQ(srv.texts[2], QByteArray("Subject: tres\r\n\r\nterceira\r\n.\r\n"));
    // Three connections for three messages means each message opens its own upstream session.
    EXPECT_EQ(srv.connections, 3);
    // Each new upstream connection hears the greeting and the credentials again.
    EXPECT_EQ(srv.lines.count("EHLO cliente\r\n"), 3);
    // Only two of the three sessions carry the credentials, and this count pins exactly how often
    // they are replayed.
    EXPECT_EQ(srv.lines.count("AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"), 2);
}

// A QUIT pipelined in the same write as the text must not be answered before the server has
// answered the text.
TEST_F(Upstream, PipelinedQuitBehindTheMessageWaitsForTheServersAnswer) {
    say(*c, "EHLO cliente\r\n");
    say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
    say(*c, "RCPT TO:<a@x.pt>\r\n");
    say(*c, "DATA\r\n");
    c->write(kText + "\r\n.\r\nQUIT\r\n");
    QByteArray got;
    // The loop keeps adding partial reads until the final 221 line arrives or 3000 ms pass.
    waitFor([&] { got += c->readAll(); return got.contains("221 Bye\r\n"); }, 3000);
    EXPECT_EQ(got, srv.textReply + "221-Bye ZARP\r\n221 Bye\r\n");
    ASSERT_EQ(srv.texts.size(), 1);
    // The pipelined QUIT is also forwarded to the server, and it is the last line the server sees.
    EXPECT_EQ(srv.lines.last(), QByteArray("QUIT\r\n"));
}

TEST_F(Upstream, EmptyTextTravelsAsTheTerminatorAlone) {
    configuracao().recibo = 1;  // a text without a header counts as a receipt: no question
    say(*c, "EHLO cliente\r\n");
    say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
    say(*c, "RCPT TO:<a@x.pt>\r\n");
    say(*c, "DATA\r\n");
    // The text has no body bytes, so the relay must forward the terminator alone, without
    // inserting any line before it.
    c->write(".\r\n");
    EXPECT_EQ(readReply(*c, 5000), srv.textReply);
    EXPECT_EQ(srv.texts, QList<QByteArray>({".\r\n"}));
}

TEST_F(Upstream, ClientCredentialsReachAServerThatAsksForThem) {
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");  // credentials in clear only by the user's choice
    srv.ehlo = "250-roteiro\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n";
    // The server advertises LOGIN, so the client's three-line LOGIN exchange is replayed in order,
    // right after EHLO and before MAIL FROM.
    EXPECT_EQ(message({"AUTH LOGIN\r\n", "YW5h\r\n", "c2VncmVkbw==\r\n"}), srv.textReply);
    EXPECT_EQ(srv.lines.mid(0, 5), QList<QByteArray>({"EHLO cliente\r\n", "AUTH LOGIN\r\n", "YW5h\r\n",
                                                      "c2VncmVkbw==\r\n", "MAIL FROM:<eu@origem.pt>\r\n"}));
    // The last credential line of the exchange must never reach the trace.
    EXPECT_FALSE(trace.text().contains(QStringLiteral("c2VncmVkbw==")));
}

// A refused token: the server's error challenge gets the one empty line the mechanisms
// require, the client hears 535, and nothing of the message goes. In one step and in two.
TEST_F(Upstream, ARefusedOAuthTokenGetsTheEmptyLineAndTheClientHears535) {
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");
    srv.ehlo = "250-roteiro\r\n250 AUTH PLAIN XOAUTH2 OAUTHBEARER\r\n";
    // The challenge is a base64 JSON error with status 401, which is the shape a server uses to
    // refuse an OAuth token.
    const QByteArray desafio = "334 " + QByteArray(R"({"status":"401","schemes":"bearer"})").toBase64() + "\r\n";
    srv.respond = [&](const QByteArray& line) -> QByteArray {
        // The one-step XOAUTH2 command and the second step of OAUTHBEARER both draw the error
        // challenge. The empty line then draws 535.
        if (line.startsWith("AUTH XOAUTH2 ") || line == "dG9rZW4=\r\n") return desafio;
        if (line == "AUTH OAUTHBEARER\r\n") return "334 \r\n";
        if (line == "\r\n") return "535 5.7.8 Username and Password not accepted\r\n";
        return {};
    };
    const QList<QList<QByteArray>> formas = {{"AUTH XOAUTH2 dG9rZW4=\r\n"}, {"AUTH OAUTHBEARER\r\n", "dG9rZW4=\r\n"}};
    for (const QList<QByteArray>& auth : formas) {
        // The lines are cleared each round, so the prefix check below sees only this round's
        // exchange.
        srv.lines.clear();
        // The client hears the relay's own 535 wording, not the server's.
        EXPECT_EQ(message(auth), QByteArray("535 5.7.8 Autenticacao recusada pelo servidor\r\n"));
        QList<QByteArray> esperadas{"EHLO cliente\r\n"};
        // The expected lines are EHLO, the client's auth lines, and then exactly one empty line
        // answering the challenge.
        esperadas << auth << "\r\n";
        // This is polled because the empty line may reach the server after the client already
        // holds its 535.
        EXPECT_TRUE(waitFor([&] { return srv.lines.mid(0, esperadas.size()) == esperadas; })) << srv.lines.join().constData();
        EXPECT_FALSE(srv.lines.join().contains("MAIL FROM"));
        EXPECT_TRUE(srv.texts.isEmpty());
        EXPECT_TRUE(trace.text().contains(QStringLiteral("O servidor recusou o token OAuth 2.0 (status: 401)."))) << trace.text().toStdString();
        EXPECT_FALSE(trace.text().contains(QStringLiteral("dG9rZW4")));
        quit();
        // Each round ends its session and opens a fresh client, reading that client's greeting
        // before the next round.
        c = client();
        readReply(*c);
    }
    EXPECT_TRUE(ui.captions.join(u'|').contains(QStringLiteral("Token recusado pelo servidor!")));
}

// Under "Automatica" a server without STARTTLS (or whose STARTTLS was taken off on the
// path) gets neither the credentials nor the message; a message without AUTH still goes.
TEST_F(Upstream, CredentialsNeverGoInClearUnlessTheUserChosePlainSmtp) {
    srv.ehlo = "250-roteiro\r\n250 AUTH LOGIN PLAIN\r\n";
    // Adding everything read until the relay closes the connection proves that the 451 is the only
    // reply the client gets.
    const QByteArray seen = message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"}) + readUntilClosed(*c);
    EXPECT_EQ(seen, QByteArray("451 4.7.0 O servidor nao oferece ligacao segura\r\n"));
    // Only EHLO reached the server: neither the credentials nor MAIL did.
    EXPECT_EQ(srv.lines, QList<QByteArray>({"EHLO cliente\r\n"}));
    EXPECT_TRUE(srv.texts.isEmpty());
    EXPECT_TRUE(trace.text().contains(QStringLiteral("as credenciais não foram enviadas em claro"))) << trace.text().toStdString();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("as credenciais não foram enviadas em claro")));

    c = client();
    readReply(*c);
    // The same setting still lets a message through when it carries no credentials.
    EXPECT_EQ(message(), srv.textReply) << "no credentials, nothing to keep from the path";
    quit();
    c = client();
    readReply(*c);
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");
    // Choosing Nenhuma lets the same AUTH line go to the same server.
    EXPECT_EQ(message({"AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"}), srv.textReply);
    EXPECT_TRUE(srv.lines.contains("AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"));
}

// A server that offers AUTH takes mail without it (as smtp-sink and many relays do); one
// that requires it says so to MAIL or RCPT, and then the user is told what is missing.
TEST_F(Upstream, AuthIsMissingOnlyWhenTheServerAsksForIt) {
    srv.ehlo = "250-roteiro\r\n250 AUTH LOGIN\r\n";
    // The server advertises AUTH, but the client sends none, and the mail is still accepted.
    EXPECT_EQ(message(), srv.textReply) << trace.text().toStdString();
    EXPECT_EQ(srv.texts.size(), 1);
    quit();
    const QList<std::pair<QByteArray, QByteArray>> refusals = {{"MAIL", "530 5.7.0 Authentication required\r\n"},
                                                               {"RCPT", "554 5.7.1 Relay access denied\r\n"}};
    for (const auto& [verb, refusal] : refusals) {
        // The lambda captures verb and refusal by value, so it stays valid after this loop
        // iteration ends.
        srv.respond = [verb, refusal](const QByteArray& l) { return l.startsWith(verb) ? refusal : QByteArray(); };
        c = client();
        readReply(*c);
        // The server's refusal must be the only thing the client sees before the connection
        // closes.
        const QByteArray seen = message() + readUntilClosed(*c);
        EXPECT_EQ(seen, refusal) << verb.constData();
        EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada!\r\nO servidor requer autenticação.\r\n")))
            << verb.constData();
        EXPECT_TRUE(ui.captions.contains(QStringLiteral("Mensagem não enviada!\r\nFalta a Autenticação!")));
        // The count stays at the one text accepted before the loop, so the refused rounds add
        // none.
        EXPECT_EQ(srv.texts.size(), 1) << verb.constData();
        // After a failure, the relay must serve the next client immediately.
        ASSERT_TRUE(nextClientServedAtOnce()) << verb.constData();
    }
}

TEST_F(Upstream, AuthLinesAreSkippedExactlyTowardAServerWithoutAuth) {
    configuracao().segurancaSmtp = QStringLiteral("Nenhuma");  // credentials in clear only by the user's choice
    // There are four shapes of credentials, LOGIN and PLAIN, each with the first value either
    // inline or on its own line. Toward a server that does not advertise AUTH, the relay must
    // swallow all of them, so MAIL FROM follows EHLO directly.
    const QList<QList<QByteArray>> exchanges = {
        {"AUTH LOGIN\r\n", "dXNlcg==\r\n", "cGFzcw==\r\n"},
        {"AUTH LOGIN dXNlcg==\r\n", "cGFzcw==\r\n"},
        {"AUTH PLAIN AHUAcA==\r\n"},
        {"AUTH PLAIN\r\n", "AHUAcA==\r\n"},
    };
    for (const auto& auth : exchanges) {
        srv.lines.clear();
        ASSERT_EQ(message(auth), srv.textReply);
        EXPECT_EQ(srv.lines.mid(0, 2), QList<QByteArray>({"EHLO cliente\r\n", "MAIL FROM:<eu@origem.pt>\r\n"}))
            << auth.first().constData();
        quit();
        c = client();
        readReply(*c);
    }
}

TEST_F(Upstream, EveryUpstreamFailureLeavesTheClientWithoutASuccessReply) {
    struct Case {
        const char* name;
        std::function<void(ScriptServer&)> arrange;
        // The drop cases leave this empty. Since any reply contains an empty array, only the
        // no-success check applies to them.
        QByteArray clientSees;  // the server's refusal passed on, when there is one
    };
    const QList<Case> cases = {
        {"greeting refused", [](ScriptServer& s) { s.greeting = "554 fechado\r\n"; }, "554 fechado"},
        {"MAIL refused", [](ScriptServer& s) { s.respond = [](const QByteArray& l) { return l.startsWith("MAIL") ? QByteArray("550 5.7.1 nao\r\n") : QByteArray(); }; }, "550 5.7.1"},
        {"RCPT 550", [](ScriptServer& s) { s.respond = [](const QByteArray& l) { return l.startsWith("RCPT TO:<b") ? QByteArray("550 5.1.1 desconhecido\r\n") : QByteArray(); }; }, "550 5.1.1"},
        {"RCPT 450", [](ScriptServer& s) { s.respond = [](const QByteArray& l) { return l.startsWith("RCPT") ? QByteArray("450 4.2.0 ocupado\r\n") : QByteArray(); }; }, "450 4.2.0"},
        {"DATA refused", [](ScriptServer& s) { s.respond = [](const QByteArray& l) { return l.startsWith("DATA") ? QByteArray("554 5.5.1 sem destinatarios\r\n") : QByteArray(); }; }, "554 5.5.1"},
        {"drop after greeting", [](ScriptServer& s) { s.respond = [](const QByteArray& l) { return l.startsWith("EHLO") ? ScriptServer::kDrop : QByteArray(); }; }, ""},
        {"drop after MAIL", [](ScriptServer& s) { s.respond = [](const QByteArray& l) { return l.startsWith("MAIL") ? ScriptServer::kDrop : QByteArray(); }; }, ""},
        {"drop after RCPT", [](ScriptServer& s) { s.respond = [](const QByteArray& l) { return l.startsWith("RCPT") ? ScriptServer::kDrop : QByteArray(); }; }, ""},
        {"drop during the text", [](ScriptServer& s) { s.textReply = ScriptServer::kDrop; }, ""},
        {"text 451", [](ScriptServer& s) { s.textReply = "451 4.3.0 mais tarde\r\n"; }, "451 4.3.0"},
        {"text 554", [](ScriptServer& s) { s.textReply = "554 5.6.0 recusada\r\n"; }, "554 5.6.0"},
    };
    for (const Case& k : cases) {
        // Each case gets a fresh server, and the port points at it, leaving srv untouched.
        ScriptServer s;
        k.arrange(s);
        configuracao().portaSmtp = s.port();
        QByteArray seen = message();
        seen += readUntilClosed(*c);
        // Nothing the client saw, up to the close, may be a success reply.
        EXPECT_FALSE(anyPositive(seen)) << k.name << ": " << seen.constData();
        EXPECT_TRUE(seen.contains(k.clientSees)) << k.name << ": " << seen.constData();
        EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada!\r\n"))) << k.name << ": "
                                                                                        << trace.text().toStdString();
        // Only cases whose names start with "text" or "drop during" got as far as the text. Every
        // other case must leave the server's texts empty.
        const bool beforeText = !QByteArray(k.name).startsWith("text") && !QByteArray(k.name).startsWith("drop during");
        EXPECT_TRUE(!beforeText || s.texts.isEmpty()) << k.name << ": the text went to a server that refused it";
        ASSERT_TRUE(nextClientServedAtOnce()) << k.name;
        c = client();
        readReply(*c);
    }
}

TEST_F(Upstream, RefusedConnectionIsReportedWithItsSocketError) {
    // Listening and then closing yields a port with no listener, so the relay's connection attempt
    // is refused.
    QTcpServer dead;
    ASSERT_TRUE(listenLoopback(dead));
    configuracao().portaSmtp = dead.serverPort();
    dead.close();
    QByteArray seen = message();
    seen += readUntilClosed(*c);
    EXPECT_FALSE(anyPositive(seen));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("Erro: 10061\r\nA conexão foi rejeitada!")));
    // A connection error opens the trace with a heading different from the one used for a refusal
    // by the server.
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Erro! Mensagem não Enviada!\r\n")));
    EXPECT_TRUE(nextClientServedAtOnce());
}

// Once the server took the message, nothing the client or the server do next unsays it.
TEST_F(Upstream, AcceptedMessageCountsAsSentWhateverFollows) {
    // The steps after acceptance range from a clean QUIT to a server that answers a forwarded NOOP
    // twice.
    const QList<std::pair<const char*, std::function<void()>>> afterwards = {
        {"QUIT", [this] { quit(); }},
        {"hang-up", [this] { c->abort(); }},
        {"silence", [] {}},
        {"server silent on QUIT", [this] {
             srv.respond = [](const QByteArray& l) { return l.startsWith("QUIT") ? ScriptServer::kSilent : QByteArray(); };
             c->write("QUIT\r\n");
         }},
        {"new MAIL FROM", [this] {
             EXPECT_EQ(say(*c, "MAIL FROM:<eu@origem.pt>\r\n"), QByteArray("250 OK\r\n"));
             EXPECT_EQ(say(*c, "QUIT\r\n"), QByteArray("221 Bye\r\n"));
         }},
        {"RSET", [this] {
             EXPECT_EQ(say(*c, "RSET\r\n"), QByteArray("250 OK\r\n"));
             EXPECT_EQ(say(*c, "QUIT\r\n"), QByteArray("221 Bye\r\n"));
         }},
        // The client's own command is answered, and the session goes on without that server.
        {"two replies to a forwarded NOOP", [this] {
             srv.respond = [](const QByteArray& l) { return l.startsWith("NOOP") ? QByteArray("250 a\r\n250 b\r\n") : QByteArray(); };
             // The doubled reply reaches the client as kRespostaInesperada.
             EXPECT_EQ(say(*c, "NOOP\r\n"), kRespostaInesperada);
             EXPECT_EQ(say(*c, "QUIT\r\n"), QByteArray("221 Bye\r\n"));
         }},
    };
    // Going by the two timeout tests below, the last value bounds client silence and the middle
    // two bound server silence. Here all of them are 400 ms, so each round ends quickly.
    restartWith(EngineOptions{0, 400, 400, 400});
    for (const auto& [name, then] : afterwards) {
        // Each round restores the scripted choice to send without ZARP and clears the captions
        // from the previous round.
        ui.sendAnswers = {kSemZarp};
        ui.captions.clear();
        say(*c, "EHLO cliente\r\n");
        say(*c, "MAIL FROM:<eu@origem.pt>\r\n");
        say(*c, "RCPT TO:<Ana@x.pt>\r\n");
        say(*c, "RCPT TO:<na@x.pt>\r\n");  // a new address inside another one is still new
        say(*c, "DATA\r\n");
        c->write(kText + "\r\n.\r\n");
        ASSERT_EQ(readReply(*c, 5000), srv.textReply) << name;
        then();
        c->abort();
        // The wait lasts until soc holds one entry, and the checks run only after that.
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }, 3000)) << name;
        // The capitalised recipient is stored in lowercase, and both recipients are left with the
        // ask option.
        EXPECT_EQ(opcaoContacto(QStringLiteral("ana@x.pt")), kPerguntar) << name;
        EXPECT_EQ(opcaoContacto(QStringLiteral("na@x.pt")), kPerguntar) << name;
        EXPECT_TRUE(ui.captions.contains(QStringLiteral("Mensagem enviada!"))) << name;
        EXPECT_FALSE(ui.captions.join(QChar('|')).contains(QStringLiteral("não enviada"))) << name;
        EXPECT_FALSE(trace.text().contains(QStringLiteral("não enviada"), Qt::CaseInsensitive)) << name;
        EXPECT_TRUE(ui.boxes.isEmpty()) << name;
        // Deleting both contacts lets the next round start again with new addresses.
        apagarContacto(QStringLiteral("ana@x.pt"));
        apagarContacto(QStringLiteral("na@x.pt"));
        // The scripted answers are cleared so that they do not carry over into the next round.
        srv.respond = nullptr;
        c = client();
        readReply(*c);
    }
}

TEST_F(Upstream, SilentServerEndsTheSessionWithATimeout) {
    srv.respond = [](const QByteArray& l) { return l.startsWith("MAIL") ? ScriptServer::kSilent : QByteArray(); };
    // The server's silence is bounded at 300 ms, while the client may stay silent for a minute.
    restartWith(EngineOptions{0, 300, 300, 60000});
    QByteArray seen = message();
    seen += readUntilClosed(*c);
    EXPECT_FALSE(anyPositive(seen));
    ASSERT_FALSE(ui.boxes.isEmpty());
    // A silent server is reported with a timeout box.
    EXPECT_TRUE(ui.boxes.last().text.contains(QStringLiteral("Erro: 10060\r\nO socket foi desligado [TIMEOUT]!")));
    EXPECT_TRUE(nextClientServedAtOnce());
}

TEST_F(Upstream, SilentClientIsLetGo) {
    // Now the client's silence is bounded at 300 ms. The relay sends 421 and closes, then serves
    // the next client at once.
    restartWith(EngineOptions{0, 60000, 60000, 300});
    say(*c, "EHLO cliente\r\n");
    EXPECT_EQ(readUntilClosed(*c, 3000), QByteArray("421 4.4.2 Tempo esgotado\r\n"));
    EXPECT_TRUE(nextClientServedAtOnce());
}
