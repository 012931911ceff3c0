// The SMTP dialogue with the mail client, over a real loopback connection.
#include "engine_fixture.h"
#include "settings/contacts.h"

namespace {
// The reply both EHLO and HELO get, compared byte for byte; its SIZE line, 26214400, is the limit
// the size tests measure against.
const QByteArray kEhlo = "250-Hello2\r\n250-AUTH LOGIN PLAIN XOAUTH2 OAUTHBEARER\r\n250-AUTH=LOGIN PLAIN XOAUTH2 OAUTHBEARER\r\n250-PIPELINING\r\n"
                         "250-SIZE 26214400\r\n250 8BITMIME\r\n";
// The single-line acceptance that MAIL, RCPT, NOOP and RSET each receive in these tests.
const QByteArray kOk = "250 OK\r\n";
}  // namespace

// Every decision the engine makes is appended to decisions, and the client c has already read the
// greeting before any test body runs.
class Dialogue : public EngineTest {
protected:
    // The values the engine passes to its forwarding callback, in order; a growing size is how the
    // tests see that a message was decided.
    QList<qint16> decisions;
    std::unique_ptr<QTcpSocket> c;

    void SetUp() override {
        EngineTest::SetUp();
        // Installed before the client connects, so no decision from the first session can be
        // missed.
        engine->setEncaminhar([this](qint16 r) { decisions.append(r); });

        c = client();
        // The greeting must come first; an ASSERT here stops the test before any command is sent.
        ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    }

    // MAIL, the recipients and DATA, answered one by one.
    void envelope(const QList<QByteArray>& rcpts) {
        // The sender is sent in mixed case; other tests show the engine stores it lowercased.
        ASSERT_EQ(say(*c, "MAIL FROM:<Remetente@Exemplo.pt>\r\n"), kOk);
        for (const QByteArray& r : rcpts) ASSERT_EQ(say(*c, "RCPT TO:<" + r + ">\r\n"), kOk);
        // After this 354 the next bytes are message text, not commands.
        ASSERT_EQ(say(*c, "DATA\r\n"), QByteArray("354 Acabe Enter.Enter\r\n"));
    }

    static void contact(const char* address, const QString& option) {
        // The address is both the contact's key and its name, so a question row shows the address
        // itself.
        criarContacto({QString::fromLatin1(address), QString::fromLatin1(address), option});
    }

    // Until the message was decided, asked about, or the session ended.
    bool waitDecision() {
        // Counts are taken before waiting so only new decisions or questions count; soc.count()
        // reaching 1 covers a session that ended instead. The result is false if none of the three
        // happens before waitFor gives up.
        const auto d = decisions.size();
        const auto q = ui.sendQuestions.size();
        return waitFor([&] { return decisions.size() > d || ui.sendQuestions.size() > q || soc.count() == 1; });
    }
};

// The same twelve lines are run twice, first as written and then with commands lowercased, to show
// commands are matched regardless of case.
TEST_F(Dialogue, EachCommandGetsItsReplyAndIsRecordedInOrder) {
    for (bool lower : {false, true}) {
        if (lower) {
            // Resets the engine and reconnects, so the second pass starts from a fresh session and
            // an empty command record.
            engine->Reiniciar();
            c = client();
            ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
        }
        // Only commands go through cmd; the base64 credential lines stay as sent, since
        // lowercasing would change them.
        auto cmd = [lower](QByteArray s) { return lower ? s.toLower() : s; };
        const QList<QByteArray> lines = {
            cmd("EHLO cliente\r\n"), cmd("HELO cliente\r\n"), cmd("AUTH LOGIN\r\n"), "dXNlcg==\r\n", "cGFzcw==\r\n",
            cmd("AUTH PLAIN") + " AGZvbwBiYXI=\r\n", cmd("MAIL FROM:<Ana@Exemplo.PT>\r\n"), cmd("RCPT TO:<b@x.pt>\r\n"),
            cmd("NOOP\r\n"), cmd("RSET\r\n"), cmd("RCPT TO:<c@x.pt>\r\n"), cmd("DATA\r\n")};
        const QList<QByteArray> replies = {kEhlo, kEhlo, "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
                                           "235 Autenticado!\r\n", "235 Ok, prossiga\r\n", kOk, kOk, kOk, kOk, kOk,
                                           "354 Acabe Enter.Enter\r\n"};
        // Each reply is awaited before the next line is sent, so a mismatch names its own line.
        for (int i = 0; i < lines.size(); ++i) EXPECT_EQ(say(*c, lines[i]), replies[i]) << lines[i].constData();
        // HELO takes the place of the EHLO before it, and the AUTH PLAIN the place of the AUTH LOGIN:
        // a server refuses a second AUTH.
        EXPECT_EQ(engine->sessao().cliente.comandos, QList<QByteArray>{lines[1]} + lines.mid(5));
        EXPECT_EQ(engine->mensagem().remetente, QByteArray("ana@exemplo.pt"));
        EXPECT_EQ(engine->mensagem().listaDestinatarios, QByteArray("c@x.pt"));
        // After DATA's 354 the client is in the text state.
        EXPECT_EQ(engine->sessao().cliente.estado, EstadoCliente::Texto);
        // None of the three credential lines may reach the trace.
        for (const char* secret : {"dXNlcg==", "cGFzcw==", "AGZvbwBiYXI="})
            EXPECT_FALSE(trace.text().contains(QString::fromLatin1(secret)));
        // The LOGIN exchange is traced with readable prompts and without either credential line.
        EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nC2P:\tAuth Login\r\nP2C:\t334 Username:\r\nP2C:\t334 Password\r\nP2C:\t235 Autenticado")));
        // A credential on the AUTH PLAIN line itself is replaced by xxx...xxx.
        EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nC2P:\tAuth Plain xxx...xxx\r\nP2C:\t235 Ok, prossiga")));
    }
}

// Pins the exact trace layout, which differs per command: RCPT and DATA get an extra line break
// before their reply, so the whole tail is compared.
TEST_F(Dialogue, TraceLinesFollowTheirLayout) {
    say(*c, "EHLO x\r\n");
    say(*c, "MAIL FROM:<a@b.pt>\r\n");
    say(*c, "RCPT TO:<c@d.pt>\r\n");
    say(*c, "DATA\r\n");
    EXPECT_TRUE(trace.text().endsWith(QStringLiteral(
        "\r\nC2P:\tEHLO x\r\nP2C:\t250-Hello2\r\n250-AUTH LOGIN PLAIN XOAUTH2 OAUTHBEARER\r\n250-AUTH=LOGIN PLAIN XOAUTH2 OAUTHBEARER\r\n250-PIPELINING\r\n"
        "250-SIZE 26214400\r\n250 8BITMIME\r\n"
        "\r\nC2P:\tMAIL FROM:<a@b.pt>\r\nP2C:\t250 OK\r\n"
        "\r\nC2P:\tRCPT TO:<c@d.pt>\r\n\r\nP2C:\t250 OK\r\n"
        "\r\nC2P:\tDATA\r\n\r\nP2C:354 Acabe Enter.Enter\r\n")));
}

TEST_F(Dialogue, AuthWithoutCredentialsOnItsLineAsksForThem) {
    // An empty 334 asks for the PLAIN credential on the next line.
    EXPECT_EQ(say(*c, "AUTH PLAIN\r\n"), QByteArray("334 \r\n"));
    EXPECT_EQ(say(*c, "AGZvbwBiYXI=\r\n"), QByteArray("235 Ok, prossiga\r\n"));
    // A username already on the AUTH LOGIN line skips straight to the password prompt.
    EXPECT_EQ(say(*c, "AUTH LOGIN dXNlcg==\r\n"), QByteArray("334 UGFzc3dvcmQ6\r\n"));
    EXPECT_EQ(say(*c, "QUIT\r\n"), QByteArray("235 Autenticado!\r\n"));  // a password is a password
    // Only the last AUTH exchange is recorded: AUTH LOGIN with its inline username and QUIT read
    // as its password; the earlier PLAIN pair is gone.
    EXPECT_EQ(engine->sessao().cliente.comandos, QList<QByteArray>({"AUTH LOGIN dXNlcg==\r\n", "QUIT\r\n"}));
}

// OAuth tokens are long: a 12 KiB one is taken whole, on the AUTH line or after "334 ", and
// recorded as sent; the trace shows the mechanism only.
TEST_F(Dialogue, OAuthTokensAreTakenWholeInOneStepOrTwo) {
    // 12 * 1024 = 12288 bytes, much longer than a usual command but under the 70 KiB line that
    // ends a session in OverlongLineIsAnErrorThatEndsTheSession.
    const QByteArray token = QByteArray(12 * 1024, 'T');
    EXPECT_EQ(say(*c, "AUTH XOAUTH2 " + token + "\r\n"), QByteArray("235 2.7.0 Autenticado\r\n"));
    // An empty 334 asks for the token on its own line.
    EXPECT_EQ(say(*c, "AUTH OAUTHBEARER\r\n"), QByteArray("334 \r\n"));
    EXPECT_EQ(say(*c, token + "\r\n"), QByteArray("235 2.7.0 Autenticado\r\n"));
    ASSERT_EQ(engine->sessao().cliente.comandos.size(), 2) << "the second exchange takes the place of the first";
    EXPECT_EQ(engine->sessao().cliente.comandos, QList<QByteArray>({"AUTH OAUTHBEARER\r\n", token + "\r\n"}));
    // The token is masked in both forms, even when it came alone after the prompt.
    EXPECT_TRUE(trace.text().contains(QStringLiteral("C2P:\tAUTH XOAUTH2 xxx...xxx"))) << trace.text().toStdString();
    EXPECT_TRUE(trace.text().contains(QStringLiteral("C2P:\tAUTH OAUTHBEARER xxx...xxx"))) << trace.text().toStdString();
    // No run of the token's bytes reaches the trace.
    EXPECT_FALSE(trace.text().contains(QStringLiteral("TTTT")));
}

TEST_F(Dialogue, PipelinedAndSplitCommandsAreAnsweredOncePerLineInOrder) {
    // Four pipelined commands in one write must get four replies, in order.
    c->write("MAIL FROM:<a@b.pt>\r\nRCPT TO:<c@d.pt>\r\nRCPT TO:<e@f.pt>\r\nDATA\r\n");
    QByteArray got;
    const QByteArray expected = kOk + kOk + kOk + "354 Acabe Enter.Enter\r\n";
    // Replies may come over several reads, so bytes are gathered until at least the expected
    // length is in.
    waitFor([&] { got += c->readAll(); return got.size() >= expected.size(); });
    EXPECT_EQ(got, expected);
    // The message is ended so the session reaches a decision before the engine is reset for the
    // split-command half.
    c->write("Subject: x\r\n\r\ncorpo\r\n.\r\n");
    ASSERT_TRUE(waitDecision());
    engine->Reiniciar();

    auto d = client();
    ASSERT_EQ(readReply(*d), QByteArray("220 ZARP Plug-in\r\n"));
    d->write("NO");
    d->flush();
    // A predicate that never holds makes waitFor a plain 50 ms pause, so the engine reads each
    // fragment on its own.
    waitFor([] { return false; }, 50);
    d->write("O");
    d->flush();
    waitFor([] { return false; }, 50);
    d->write("P\r\n");
    // Only the completed line gets a reply.
    EXPECT_EQ(readReply(*d), kOk);
    // Nothing more within 200 ms: the fragments got no reply of their own.
    EXPECT_EQ(readReply(*d, 200), QByteArray());
    // The three fragments are recorded as one command.
    EXPECT_EQ(engine->sessao().cliente.comandos, QList<QByteArray>({"NOOP\r\n"}));
}

// The text comes in pieces, with dot-stuffed lines, a lone ".." line, and CR LF "." CR LF split
// across writes, to show only the full terminator ends it.
TEST_F(Dialogue, MessageIsCollectedExactlyAndEndsOnlyAtItsTerminator) {
    // A "never" contact, so the decision comes without a question.
    contact("c@d.pt", kNunca);
    envelope({"c@d.pt"});
    const QByteArray text = "Subject: teste\r\n\r\n..linha com ponto\r\n..\r\nfalso fim? nao\r\n";
    c->write(text.left(20));
    c->flush();
    waitFor([] { return false; }, 30);
    c->write(text.mid(20) + "\r");
    c->flush();
    waitFor([] { return false; }, 30);
    // With everything sent up to a trailing CR, nothing may be decided yet.
    EXPECT_TRUE(decisions.isEmpty());
    c->write("\n.");
    c->flush();
    // "\r\n." has arrived, still without its closing CR LF.
    waitFor([] { return false; }, 30);
    c->write("\r\n");
    ASSERT_TRUE(waitDecision());
    // The text is kept byte for byte, dot-stuffing included, with the terminator at its end.
    EXPECT_EQ(engine->sessao().cliente.mensagem, text + "\r\n.\r\n");
    // The trace ends with a placeholder for the content instead of any of it.
    EXPECT_TRUE(trace.text().endsWith(QStringLiteral("\r\n\t... CONTEÚDO DO MAIL (PRIVADO) ...\r\n")));
    EXPECT_FALSE(trace.text().contains(QStringLiteral("falso fim")));
}

TEST_F(Dialogue, EmptyBodyIsAWholeMessage) {
    ui.sendAnswers = {kSemZarp};  // no header: handled as a read receipt, so it is asked
    envelope({"c@d.pt"});
    // A lone "." right after DATA is a complete, empty message.
    c->write(".\r\n");
    // The question is answered from ui.sendAnswers and leads to a decision, so waiting on
    // decisions alone is enough.
    ASSERT_TRUE(waitFor([&] { return !decisions.isEmpty(); }));
    EXPECT_EQ(engine->sessao().cliente.mensagem, QByteArray(".\r\n"));
    EXPECT_EQ(ui.sendQuestions.size(), 1);
}

TEST_F(Dialogue, BareLineBreaksCannotSmuggleAnEndOfData) {
    contact("c@d.pt", kNunca);
    envelope({"c@d.pt"});
    // Holds "\n.\n", "\r.\r", "\r\n.\n" and a MAIL FROM line, none of which is CR LF "." CR LF.
    const QByteArray sneaky = "Subject: s\r\n\r\na\n.\nb\n.\r\nc\r.\rd\r\n.\ne\r\nMAIL FROM:<x@y>\r\n";
    c->write(sneaky);
    waitFor([] { return false; }, 100);
    // After a 100 ms pause neither a decision nor a question has come.
    EXPECT_TRUE(decisions.isEmpty());
    EXPECT_TRUE(ui.sendQuestions.isEmpty());
    c->write(".\r\n");
    ASSERT_TRUE(waitDecision());
    const QByteArray& m = engine->sessao().cliente.mensagem;
    // Every bare CR or LF became CR LF, and each lone "." line then got a second dot, so none can
    // later read as an end of data; the MAIL FROM line stays text.
    EXPECT_EQ(m, QByteArray("Subject: s\r\n\r\na\r\n..\r\nb\r\n..\r\nc\r\n..\r\nd\r\n..\r\ne\r\nMAIL FROM:<x@y>\r\n.\r\n"));
    // Over the whole stored text, every CR must be followed by LF and every LF preceded by CR.
    for (qsizetype i = 0; i < m.size(); ++i) {
        if (m[i] == '\r') {
            EXPECT_EQ(m.at(i + 1), '\n') << i;
        }
        if (m[i] == '\n') {
            EXPECT_EQ(m.at(i - 1), '\r') << i;
        }
    }
}

TEST_F(Dialogue, PipelinedLinesAfterTheMessageWaitForTheRelayStage) {
    contact("c@d.pt", kNunca);
    envelope({"c@d.pt"});
    // The QUIT after the terminator comes in the same write as the message.
    c->write("Subject: x\r\n\r\ncorpo\r\n.\r\nQUIT\r\n");
    ASSERT_TRUE(waitFor([&] { return !decisions.isEmpty(); }));
    waitFor([] { return false; }, 50);
    // The QUIT line is held unread rather than answered as a command.
    EXPECT_EQ(engine->pendingInput(), QByteArray("QUIT\r\n"));
    // No 221 and the socket stays connected, so QUIT was not acted on.
    EXPECT_EQ(readReply(*c, 100), QByteArray());
    EXPECT_EQ(c->state(), QAbstractSocket::ConnectedState);
}

TEST_F(Dialogue, BadRecipientAddressAlertsAndDropsTheClientWithoutAReply) {
    struct Case {
        QByteArray line;
        // opening is the alert text up to the quote before the bad symbol; kind is how the symbol
        // is named.
        QString address, opening, kind;
    };
    // The spaces just inside the brackets of the third case are trimmed from the shown address,
    // yet its inner space is reported.
    const QList<Case> cases = {
        {"RCPT TO:<semarroba.pt>\r\n", QStringLiteral("semarroba.pt"),
         QStringLiteral("Um endereço de e-mail de destinatário não possui\r\num simbolo obrigatório: \""), QStringLiteral("@")},
        {"RCPT TO:<a,b@c.pt>\r\n", QStringLiteral("a,b@c.pt"),
         QStringLiteral("Um endereço de e-mail de destinatário\r\ncontém um simbolo inválido: \""), QStringLiteral(",")},
        {"RCPT TO:< ana silva@c.pt >\r\n", QStringLiteral("ana silva@c.pt"),
         QStringLiteral("Um endereço de e-mail de destinatário\r\ncontém um simbolo inválido: \""), QStringLiteral("ESPAÇO")},
    };
    for (const Case& k : cases) {
        // Cleared per case, so the size check counts only this case's alert.
        ui.prompts.clear();
        say(*c, "MAIL FROM:<a@b.pt>\r\n");
        c->write(k.line);
        // No SMTP reply within 300 ms; the client is dropped instead.
        EXPECT_EQ(readReply(*c, 300), QByteArray());
        EXPECT_TRUE(waitDisconnected(*c));
        ASSERT_EQ(ui.prompts.size(), 1);
        const Pergunta& p = ui.prompts[0];
        EXPECT_EQ(p.labelMensagem, QStringLiteral("ALERTA"));
        EXPECT_EQ(p.captionForm, QStringLiteral("Erro ..."));
        // Button kind 4 and help id 9 are pinned as the engine passes them.
        EXPECT_EQ(p.tipoBotoes, 4);
        EXPECT_EQ(p.idHelp, 9);
        EXPECT_EQ(p.txtMensagem, k.opening + k.kind + QStringLiteral("\"\r\n\r\nEndereço: ") + k.address +
                                     QStringLiteral("\r\n\r\nPrima \"Cancelar\" e \r\nverifique a sua lista de contactos!"));
        // The whole trace equals this case's text, ending with the listening line, so nothing from
        // the previous case remains in it.
        EXPECT_EQ(trace.text(), QStringLiteral("Mensagem não enviada.\r\nProblemas nos endereços de e-mail definidos.\r\n"
                                               "Possivelmente os seus contactos contêm o caracter \",\" ou ESPAÇO no nome.\r\n"
                                               "Retire esses caracteres.\r\nemail=") +
                                k.address + QStringLiteral("\r\nÀ escuta na porta 25...\r\n"));
        // Back to one listening socket after the drop.
        EXPECT_EQ(soc.count(), 1);
        // Reconnects for the next case.
        c = client();
        ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    }
}

TEST_F(Dialogue, MailFromWithoutBracketsTakesTheFirstWord) {
    // Without angle brackets the address is the first word after the colon; SIZE and BODY are
    // dropped, and the address is lowercased.
    EXPECT_EQ(say(*c, "MAIL FROM: Ana@B.pt SIZE=1000 BODY=8BITMIME\r\n"), kOk);
    EXPECT_EQ(engine->mensagem().remetente, QByteArray("ana@b.pt"));
    // RSET is needed before a second MAIL FROM, which is otherwise refused as out of order.
    EXPECT_EQ(say(*c, "RSET\r\n"), kOk);
    EXPECT_EQ(say(*c, "MAIL FROM:<Zeca@B.pt> SIZE=12\r\n"), kOk);
    EXPECT_EQ(engine->mensagem().remetente, QByteArray("zeca@b.pt"));
    // RCPT TO follows the same first-word rule, dropping NOTIFY.
    EXPECT_EQ(say(*c, "RCPT TO: c@d.pt NOTIFY=NEVER\r\n"), kOk);
    EXPECT_EQ(engine->mensagem().listaDestinatarios, QByteArray("c@d.pt"));
}

TEST_F(Dialogue, QuitIsAnsweredThenTheConnectionCloses) {
    say(*c, "EHLO x\r\n");
    // The NOOP after QUIT in the same write must get no reply.
    c->write("QUIT\r\nNOOP\r\n");
    QByteArray got;
    // Reads until the engine closes the connection.
    EXPECT_TRUE(waitFor([&] { got += c->readAll(); return c->state() == QAbstractSocket::UnconnectedState; }));
    // Only the 221 line arrives, with no 250 for the NOOP.
    EXPECT_EQ(got + c->readAll(), QByteArray("221 Bye\r\n"));
    EXPECT_EQ(soc.count(), 1);
}

// What the relay does not offer, or cannot take, is refused at once and never replayed.
TEST_F(Dialogue, WhatTheRelayDoesNotTakeIsRefusedAtOnce) {
    EXPECT_EQ(say(*c, "EHLO x\r\n"), kEhlo);
    // 209715200 is above the 26214400 offered in EHLO, so MAIL is refused with 552 before any
    // text; the next MAIL with SIZE=1000 is accepted.
    EXPECT_EQ(say(*c, "MAIL FROM:<a@b.pt> SIZE=209715200\r\n"), QByteArray("552 5.3.4 Mensagem demasiado grande\r\n"));
    EXPECT_EQ(say(*c, "MAIL FROM:<a@b.pt> SIZE=1000\r\n"), kOk);
    EXPECT_EQ(say(*c, "RCPT TO:<c@d.pt>\n"), QByteArray("500 ERRO\r\n"));  // LF alone: answered, not awaited
    // A BDAT chunk holding a command-like line: the whole write gets one 502 and its chunk is not
    // read as a RCPT.
    const QByteArray chunk = "Subject: x\r\nRCPT TO:<e@f.pt>\r\n";
    EXPECT_EQ(say(*c, "BDAT " + QByteArray::number(chunk.size()) + " LAST\r\n" + chunk),
              QByteArray("502 5.5.1 Comando nao suportado\r\n"));
    EXPECT_EQ(say(*c, "NOOP\r\n"), kOk);
    // The refused MAIL, RCPT and BDAT lines are absent from the record.
    EXPECT_EQ(engine->sessao().cliente.comandos,
              QList<QByteArray>({"EHLO x\r\n", "MAIL FROM:<a@b.pt> SIZE=1000\r\n", "NOOP\r\n"}));
    // The only RCPT was refused, so no recipient is kept.
    EXPECT_TRUE(engine->mensagem().listaDestinatarios.isEmpty());
}

// A refused line that holds a credential is traced masked, like the credentials it carries.
TEST_F(Dialogue, RefusedCredentialLinesNeverReachTheTrace) {
    // A bare LF inside the AUTH PLAIN line gets it refused, yet the credential before the LF must
    // stay out of the trace.
    EXPECT_EQ(say(*c, "AUTH PLAIN c2VncmVkbw==\nX\r\n"), QByteArray("500 ERRO\r\n"));
    EXPECT_EQ(say(*c, "AUTH LOGIN\r\n"), QByteArray("334 VXNlcm5hbWU6\r\n"));
    // The same holds for a refused line inside the LOGIN exchange.
    EXPECT_EQ(say(*c, "YW5h\nc2VncmVkbw==\r\n"), QByteArray("500 ERRO\r\n"));
    for (const char* secret : {"c2VncmVkbw==", "YW5h"}) EXPECT_FALSE(trace.text().contains(QString::fromLatin1(secret)));
}

// A text past the size the relay offers is not kept while it comes, and is refused at its end.
TEST_F(Dialogue, OversizedTextIsDroppedAsItComesAndRefused) {
    // EHLO first, so the advertised size applies.
    say(*c, "EHLO x\r\n");
    envelope({"c@d.pt"});
    const QByteArray line = QByteArray(998, 'x') + "\r\n";
    // line.size() is 1000, so 26214400 / 1000 + 10 = 26224 lines, 26224000 bytes, 9600 over the
    // limit.
    const QByteArray big = line.repeated(26214400 / line.size() + 10);
    c->write(big);
    // Up to 20 s for all bytes to be written and the engine to mark the text as over the limit.
    ASSERT_TRUE(waitFor([&] { return c->bytesToWrite() == 0 && engine->sessao().cliente.excedido; }, 20000));
    // Once past the limit, none of the text is held.
    EXPECT_TRUE(engine->sessao().cliente.mensagem.isEmpty());
    c->write(".\r\n");
    // The refusal comes only at the terminator.
    EXPECT_EQ(readReply(*c, 20000), QByteArray("552 5.3.4 Mensagem demasiado grande\r\n"));
    EXPECT_TRUE(decisions.isEmpty());
    EXPECT_EQ(say(*c, "MAIL FROM:<a@b.pt>\r\n"), kOk);  // the session goes on
    // The oversized transaction leaves no trace in the record; only EHLO and the new MAIL remain.
    EXPECT_EQ(engine->sessao().cliente.comandos, QList<QByteArray>({"EHLO x\r\n", "MAIL FROM:<a@b.pt>\r\n"}));
}

// However the bytes are chunked: alone, or with their CR LF in the same write.
TEST_F(Dialogue, OverlongLineIsAnErrorThatEndsTheSession) {
    for (const QByteArray& end : {QByteArray(), QByteArray("\r\n")}) {
        ui.boxes.clear();
        // 70 * 1024 = 71680 bytes of 'A', once with no line end and once followed by CR LF.
        c->write(QByteArray(70 * 1024, 'A') + end);
        EXPECT_TRUE(waitDisconnected(*c));
        ASSERT_EQ(ui.boxes.size(), 1);
        // The error box names the method trataDados before the error itself.
        EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Metodo: trataDados\r\nErro: ")));
        EXPECT_TRUE(ui.captions.contains(QStringLiteral("Erro no envio...")));
        // The engine must be listening again before the next pass reconnects.
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
        c = client();
        // Reads and discards the greeting so the next write starts a fresh dialogue.
        readReply(*c);
    }
}

// The decision from the recipients' options, the receipt option and the relay's state.
class Decision : public Dialogue {
protected:
    // Sends the envelope, then header, blank line, body and terminator in one write, and waits for
    // a new decision or question, or the session's end.
    void send(const QList<QByteArray>& rcpts, const QByteArray& head = "Subject: x\r\n") {
        envelope(rcpts);
        // Taken before writing, so only the outcome of this message counts.
        const auto before = decisions.size() + ui.sendQuestions.size();
        c->write(head + "\r\ncorpo\r\n.\r\n");
        ASSERT_TRUE(waitFor([&] { return decisions.size() + ui.sendQuestions.size() > before || soc.count() == 1; }));
    }
};

TEST_F(Decision, AllAlwaysGoesWithZarpAndAllNeverGoesPlainlyWithoutAQuestion) {
    contact("a@x.pt", kSempre);
    contact("B@X.pt", kSempre);
    send({"a@x.pt", "b@x.pt"});
    EXPECT_EQ(decisions, QList<qint16>({kComZarp}));
    EXPECT_TRUE(ui.sendQuestions.isEmpty());
    // decisions is kept across the reset, so the second half's value is appended to the first.
    engine->Reiniciar();

    contact("c@x.pt", kNunca);
    contact("d@x.pt", kNunca);
    c = client();
    readReply(*c);
    send({"c@x.pt", "d@x.pt"});
    EXPECT_EQ(decisions, QList<qint16>({kComZarp, kSemZarp}));
    EXPECT_TRUE(ui.sendQuestions.isEmpty());
}

TEST_F(Decision, MixedOrUnknownRecipientsAreAsked) {
    contact("a@x.pt", kSempre);
    contact("c@x.pt", kNunca);
    ui.sendAnswers = {kComZarp};
    send({"a@x.pt", "c@x.pt", "novo@x.pt", "novo@x.pt"});
    ASSERT_EQ(ui.sendQuestions.size(), 1);
    const auto& rows = ui.sendQuestions[0];
    // Four rows, one per RCPT line, the duplicate included.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].destinatario, QStringLiteral("a@x.pt"));
    EXPECT_EQ(rows[0].opcao, kSempre);
    // An unknown recipient's row has an empty option.
    EXPECT_EQ(rows[2].opcao, QString());
    // The duplicate appears once in the new-recipients string.
    EXPECT_EQ(engine->sessao().destinatariosNovos, QStringLiteral("novo@x.pt"));
    EXPECT_EQ(decisions, QList<qint16>({kComZarp}));
    // A question about an ordinary message is of kind true; a read receipt's is false.
    EXPECT_TRUE(ui.sendQuestionKinds[0]);
}

// A contact is read by its value names, whatever order the store keeps them in.
TEST_F(Decision, ContactWhoseOptionWasWrittenFirstKeepsItsName) {
    // The contact is built by hand with its option value written before its name.
    const QString key = kChaveContactos + QStringLiteral("\\ana@x.pt");
    criarChave(Hive::CurrentUser, key);
    gravarValor(Hive::CurrentUser, key, QStringLiteral("ZARP"), kSempre);
    gravarValor(Hive::CurrentUser, key, QStringLiteral("Nome"), QStringLiteral("Ana Silva"));
    ui.sendAnswers = {kSemZarp};
    send({"ana@x.pt", "novo@x.pt"});
    ASSERT_EQ(ui.sendQuestions.size(), 1);
    // The row shows the stored name, not the address.
    EXPECT_EQ(ui.sendQuestions[0][0].destinatario, QStringLiteral("Ana Silva"));
    EXPECT_EQ(ui.sendQuestions[0][0].opcao, kSempre);
    engine->Reiniciar();
    c = client();
    readReply(*c);
    // A second session with only the known "always" contact is decided without a question.
    send({"ana@x.pt"});
    EXPECT_EQ(decisions, QList<qint16>({kSemZarp, kComZarp}));
}

TEST_F(Decision, ReadReceiptFollowsTheReceiptOption) {
    contact("a@x.pt", kSempre);
    // The disposition-notification report type marks this as a read receipt, even though the
    // recipient is an "always" contact.
    const QByteArray receipt = "Subject: Lido\r\nContent-Type: multipart/report;\r\n\treport-type=disposition-notification\r\n";
    for (qint16 recibo : {qint16(0), qint16(1), qint16(2)}) {
        configuracao().recibo = recibo;
        decisions.clear();
        ui.sendQuestions.clear();
        ui.sendAnswers = {kSemZarp};
        send({"a@x.pt"}, receipt);
        // Option 0 asks a question of the receipt kind, answered here with kSemZarp.
        if (recibo == 0) {
            EXPECT_EQ(ui.sendQuestions.size(), 1);
            EXPECT_FALSE(ui.sendQuestionKinds.last());
        } else {
            EXPECT_TRUE(ui.sendQuestions.isEmpty());
        }
        // Option 1 gives kSemZarp and option 2 kComZarp, both without a question.
        EXPECT_EQ(decisions, QList<qint16>({recibo == 2 ? kComZarp : kSemZarp})) << recibo;
        engine->Reiniciar();
        c = client();
        readReply(*c);
    }
}

TEST_F(Decision, InactiveRelayCountsDownThenSendsPlainly) {
    // With the relay inactive, even an "always" contact goes plainly, after one countdown.
    configuracao().estadoActivo = false;
    contact("a@x.pt", kSempre);
    send({"a@x.pt"});
    EXPECT_EQ(ui.countdowns, 1);
    EXPECT_EQ(decisions, QList<qint16>({kSemZarp}));
}

TEST_F(Decision, CancelAnswersTheClientWithAnErrorAndEndsTheSession) {
    ui.sendAnswers = {kCancelada};
    send({"novo@x.pt"});
    // The cancelled message gets 500 and the connection is then closed.
    EXPECT_EQ(readReply(*c), QByteArray("500 ERRO\r\n"));
    EXPECT_TRUE(waitDisconnected(*c));
    EXPECT_TRUE(decisions.isEmpty());
    // The whole trace holds only the cancel notice and the listening line.
    EXPECT_EQ(trace.text(), QStringLiteral("Utilizador cancelou o envio.\r\nÀ escuta na porta 25...\r\n"));
}

TEST_F(Decision, ClientThatHangsUpDuringTheQuestionSendsNothing) {
    ui.sendAnswers = {kComZarp};
    // Runs while the question is open: the client hangs up and the engine returns to listening
    // before the answer is used.
    ui.duringQuestion = [this] {
        c->disconnectFromHost();
        waitFor([&] { return soc.count() == 1; });
    };
    send({"novo@x.pt"});
    EXPECT_TRUE(decisions.isEmpty());
    // The open question dialog is closed once the client is gone.
    EXPECT_GE(ui.dialogsClosed, 1);
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada.\r\n")));
}

// "*" cancels an AUTH exchange; a second MAIL FROM before RSET is out of order. Neither is
// kept for the server, and the next line is a command again.
TEST_F(Dialogue, CancelledAuthAndNestedMailAreRefusedAndNeverRecorded) {
    const QByteArray cancelada = "501 5.0.0 Autenticacao cancelada\r\n";
    say(*c, "EHLO x\r\n");
    EXPECT_EQ(say(*c, "AUTH LOGIN\r\n"), QByteArray("334 VXNlcm5hbWU6\r\n"));
    // "*" cancels after the username prompt.
    EXPECT_EQ(say(*c, "*\r\n"), cancelada);
    EXPECT_EQ(say(*c, "AUTH LOGIN dXNlcg==\r\n"), QByteArray("334 UGFzc3dvcmQ6\r\n"));
    // It also cancels after the password prompt when the username came inline.
    EXPECT_EQ(say(*c, "*\r\n"), cancelada);
    EXPECT_EQ(say(*c, "AUTH PLAIN\r\n"), QByteArray("334 \r\n"));
    // And after PLAIN's empty prompt.
    EXPECT_EQ(say(*c, "*\r\n"), cancelada);
    EXPECT_EQ(say(*c, "NOOP\r\n"), kOk);
    // No cancelled exchange leaves the session authenticated.
    EXPECT_FALSE(engine->sessao().cliente.autenticado);
    EXPECT_EQ(say(*c, "MAIL FROM:<a@b.pt>\r\n"), kOk);
    EXPECT_EQ(say(*c, "MAIL FROM:<outro@b.pt>\r\n"), QByteArray("503 5.5.1 Comando fora de ordem\r\n"));
    // The refused second MAIL leaves the first sender in place.
    EXPECT_EQ(engine->mensagem().remetente, QByteArray("a@b.pt"));
    EXPECT_EQ(say(*c, "RSET\r\n"), kOk);
    EXPECT_EQ(say(*c, "MAIL FROM:<outro@b.pt>\r\n"), kOk);
    // Neither AUTH lines, cancels nor the refused MAIL are recorded.
    EXPECT_EQ(engine->sessao().cliente.comandos,
              QList<QByteArray>({"EHLO x\r\n", "NOOP\r\n", "MAIL FROM:<a@b.pt>\r\n", "RSET\r\n", "MAIL FROM:<outro@b.pt>\r\n"}));
    EXPECT_FALSE(trace.text().contains(QStringLiteral("dXNlcg==")));
}

// Recorded lines are told by where they stand: a credential that reads "EHLO" stays one
// through a new greeting, and goes whole when a later AUTH takes the exchange's place.
TEST_F(Dialogue, CredentialThatReadsLikeAGreetingStaysACredential) {
    say(*c, "EHLO x\r\n");
    say(*c, "AUTH LOGIN\r\n");
    // Inside the LOGIN exchange this line is the username, though it starts with EHLO.
    EXPECT_EQ(say(*c, "EHLO c2VncmVkbzEyMw==\r\n"), QByteArray("334 UGFzc3dvcmQ6\r\n"));
    EXPECT_EQ(say(*c, "cGFzcw==\r\n"), QByteArray("235 Autenticado!\r\n"));
    // The new EHLO replaces the first EHLO record but leaves the AUTH exchange and its credential
    // in place.
    say(*c, "EHLO y\r\n");
    EXPECT_EQ(engine->sessao().cliente.comandos,
              QList<QByteArray>({"EHLO y\r\n", "AUTH LOGIN\r\n", "EHLO c2VncmVkbzEyMw==\r\n", "cGFzcw==\r\n"}));
    // A second AUTH replaces the whole LOGIN exchange, the EHLO-like credential with it.
    EXPECT_EQ(say(*c, "AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"), QByteArray("235 Ok, prossiga\r\n"));
    EXPECT_EQ(engine->sessao().cliente.comandos, QList<QByteArray>({"EHLO y\r\n", "AUTH PLAIN AGFuYQBzZWdyZWRv\r\n"}));
    EXPECT_FALSE(trace.text().contains(QStringLiteral("c2VncmVkbzEyMw==")));
}
