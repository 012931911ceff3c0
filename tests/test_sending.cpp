// Sending with ZARP: the proxy mailbox, the daily counter, signing failures and the copies kept.
#include <QDir>

#include "platform/clock.h"
#include "platform/paths.h"
#include "upstream_fixture.h"

namespace {
// The mailbox set as enderecoMail. When sending with ZARP, it is the only recipient the service is
// asked about.
const QString kProxy = QStringLiteral("proxy@servico.pt");

QString hojeZarp() { return lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Hoje ZARP"), QStringLiteral("<none>")); }
QString dataZarp() { return lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Data ZARP"), QStringLiteral("<none>")); }
// Writes a counter entry directly, as text, to set up a starting count or day.
void guardar(const char* nome, const QString& v) { gravarValor(Hive::CurrentUser, kChaveZarp, QString::fromLatin1(nome), v); }
}  // namespace

// Points the ZARP address at the script server and the SMTP address at a host that must never be
// reached. Each recipient is registered as a contact with kSempre, and signing is stubbed to put a
// fixed first line before the text.
class WithZarp : public Upstream {
protected:
    void SetUp() override {
        Upstream::SetUp();
        // A fixed clock makes the stored day and the log file names predictable; TearDown releases
        // it so later tests use real time.
        Clock::fix(QDateTime(QDate(2026, 12, 8), QTime(12, 0)));
        configuracao().enderecoZarp = QStringLiteral("127.0.0.1");
        configuracao().portaZarp = srv.port();
        configuracao().enderecoSmtp = QStringLiteral("servidor.que.nao.deve.ser.usado");
        configuracao().enderecoMail = kProxy;
        for (const QByteArray& r : kRcpts) gravarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kSempre});
        engine->setAssinar([](QByteArray texto, const Mensagem&) { return QByteArray("ASSINADO\r\n") + texto; });
    }
    void TearDown() override {
        Clock::fix(std::nullopt);
        Upstream::TearDown();
    }
};

TEST_F(WithZarp, TheProxyMailboxIsAskedOnceForAllRecipients) {
    EXPECT_EQ(message(), srv.textReply);
    // The service is asked once; the other recipients keep the replay in step as NOOP.
    EXPECT_EQ(srv.lines.count("RCPT TO:<proxy@servico.pt>\r\n"), 1);
    EXPECT_EQ(srv.lines.count("NOOP\r\n"), 2);
    EXPECT_FALSE(srv.lines.contains("RCPT TO:<b@x.pt>\r\n"));
    const QList<QByteArray>& comandos = engine->sessao().cliente.comandos;
    ASSERT_GE(comandos.size(), 5);
    EXPECT_EQ(comandos[2], QByteArray("RCPT TO:<a@x.pt>\r\n"));
    EXPECT_EQ(comandos[3], QByteArray("NOOP\r\n"));
    EXPECT_EQ(comandos[4], QByteArray("NOOP\r\n"));
    ASSERT_EQ(srv.texts.size(), 1);
    // What reaches the server is the signed text, with the stub's line first and dot-stuffing
    // applied, so a line starting with a dot goes out doubled.
    EXPECT_EQ(srv.texts[0], QByteArray("ASSINADO\r\nSubject: teste\r\n\r\n..ponto\r\ncorpo\r\n\r\n.\r\n"));
    EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nEnvio de e-mail com ZARP:")));
    EXPECT_TRUE(trace.text().contains(QStringLiteral("\r\nP2S:\tRCPT TO:<a@x.pt>\r\n  [proxy@servico.pt]")));
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Envio de mensagem com ZARP")));
    // One ZARP message bumps the counter to 1 and records the fixed day as day-month-year without
    // zero padding.
    EXPECT_EQ(hojeZarp(), QStringLiteral("1"));
    EXPECT_EQ(dataZarp(), QStringLiteral("8-12-2026"));
}

TEST_F(WithZarp, SixthRefusalOfTheMailboxEndsTheMessage) {
    // Every RCPT is refused; after six refusals the relay gives up, no text is sent and the client
    // gets no positive reply.
    srv.respond = [](const QByteArray& l) { return l.startsWith("RCPT") ? QByteArray("550 5.1.1 caixa\r\n") : QByteArray(); };
    QByteArray seen = message();
    seen += readUntilClosed(*c);
    EXPECT_FALSE(anyPositive(seen));
    EXPECT_EQ(srv.lines.count("RCPT TO:<proxy@servico.pt>\r\n"), 6);
    EXPECT_TRUE(srv.texts.isEmpty());
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada!\r\nDestinatario errado.\r\n")));
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Mensagem não enviada!\r\nDestinatario errado!")));
}

TEST_F(WithZarp, OneRefusalIsRepeatedAndTheMessageGoes) {
    int refusals = 1;
    // Post-decrement: with refusals at 1, the first RCPT sees 1 > 0 and is refused, leaving 0; the
    // retry sees 0 > 0 false and passes.
    srv.respond = [&refusals](const QByteArray& l) {
        return l.startsWith("RCPT") && refusals-- > 0 ? QByteArray("550 tente outra vez\r\n") : QByteArray();
    };
    EXPECT_EQ(message(), srv.textReply);
    EXPECT_EQ(srv.texts.size(), 1);
}

TEST_F(WithZarp, FailedSigningDropsTheMessageAndStillCountsIt) {
    // Without a signer, signing fails: nothing connects upstream, yet the counter still goes to 1.
    engine->setAssinar(nullptr);
    QByteArray seen = message();
    seen += readUntilClosed(*c);
    EXPECT_FALSE(anyPositive(seen));
    EXPECT_EQ(srv.connections, 0);
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada. Problemas ao assinar.\r\n")));
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Mensagem não enviada.\r\nProblemas ao assinar.")));
    EXPECT_EQ(hojeZarp(), QStringLiteral("1"));
}

TEST_F(WithZarp, DiagnosticCopiesAreKeptWhenLoggingIsOn) {
    configuracao().salvarLog = true;
    EXPECT_EQ(message(), srv.textReply);
    quit();
    const QDir folder(Paths::documentsLogFolder());
    // Sorted by name, Log_ sorts before the lowercase mail files and mailAssinado_ before
    // mailOriginal_, which fixes the indices used below.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Log_2026128_1200")));
    QFile original(folder.filePath(files[2]));
    ASSERT_TRUE(files[2].startsWith(QStringLiteral("mailOriginal_")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), kText);
    QFile signed_(folder.filePath(files[1]));
    ASSERT_TRUE(files[1].startsWith(QStringLiteral("mailAssinado_")));
    ASSERT_TRUE(signed_.open(QIODevice::ReadOnly));
    EXPECT_EQ(signed_.readAll(), srv.texts.value(0));  // as it went on the wire
}

TEST_F(WithZarp, DailyCounterStartsCountsAndAsksAtTheLimit) {
    configuracao().maxZarp = 50;
    // testaData returns the count after this message, or 0 when the user declines at the limit.
    EXPECT_EQ(engine->testaData(), 1);  // first message ever
    EXPECT_EQ(dataZarp(), QStringLiteral("8-12-2026"));
    guardar("Hoje ZARP", QStringLiteral("49"));
    // From 49, the increment reaches exactly the limit of 50 without a prompt; the prompt only
    // comes once the count already stands at the limit.
    EXPECT_EQ(engine->testaData(), 50);
    EXPECT_TRUE(ui.prompts.isEmpty());
    EXPECT_EQ(hojeZarp(), QStringLiteral("50"));

    ui.promptAnswers = {false};
    // Declining leaves the counter at 50 and returns 0; accepting below starts the count again at
    // 1.
    EXPECT_EQ(engine->testaData(), 0);
    ASSERT_EQ(ui.prompts.size(), 1);
    EXPECT_EQ(ui.prompts[0].labelMensagem, QStringLiteral("Aviso de Segurança"));
    EXPECT_EQ(ui.prompts[0].captionForm, QStringLiteral("ALERTA"));
    EXPECT_EQ(ui.prompts[0].tipoBotoes, 1);
    EXPECT_EQ(ui.prompts[0].idHelp, 11);
    EXPECT_EQ(ui.prompts[0].txtMensagem, QStringLiteral("\r\nDesde a última verificação diária,\r\njá enviou 50 mensagens com "
                                                        "ZARP!\r\n\r\n\r\nPretende continuar o envio desta mensagem ?"));
    EXPECT_EQ(hojeZarp(), QStringLiteral("50"));
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("«««\r\nEnvio cancelado!\r\nNúmero de mensagens elevado.\r\n»»»\r\n\r\n")));
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Envio Cancelado!\r\nDemasiadas mensagens.")));

    ui.promptAnswers = {true};
    EXPECT_EQ(engine->testaData(), 1);
    EXPECT_EQ(hojeZarp(), QStringLiteral("1"));

    guardar("Hoje ZARP", QStringLiteral("50"));
    guardar("Data ZARP", QStringLiteral("7-12-2026"));
    // A stored day other than today restarts the count at 1, even though the stored count was at
    // the limit.
    EXPECT_EQ(engine->testaData(), 1);  // a new day
    EXPECT_EQ(dataZarp(), QStringLiteral("8-12-2026"));
}

TEST_F(WithZarp, NoLimitAndNoCountNeverDropAMessageSilently) {
    guardar("Data ZARP", QStringLiteral("8-12-2026"));
    guardar("Hoje ZARP", QStringLiteral("0"));
    configuracao().maxZarp = 50;
    EXPECT_EQ(engine->testaData(), 1);
    // A maxZarp of 0 means no limit: 900 simply becomes 901 and no prompt is shown.
    configuracao().maxZarp = 0;
    guardar("Hoje ZARP", QStringLiteral("900"));
    EXPECT_EQ(engine->testaData(), 901);
    EXPECT_TRUE(ui.prompts.isEmpty());
}

TEST_F(WithZarp, RefusedAtTheLimitTheMessageNeverLeaves) {
    configuracao().maxZarp = 50;
    guardar("Data ZARP", QStringLiteral("8-12-2026"));
    guardar("Hoje ZARP", QStringLiteral("50"));
    ui.promptAnswers = {false};
    QByteArray seen = message();
    seen += readUntilClosed(*c);
    EXPECT_FALSE(anyPositive(seen));
    // A decline at the limit stops the message before any upstream connection is made, and the
    // count stays at 50.
    EXPECT_EQ(srv.connections, 0);
    EXPECT_EQ(hojeZarp(), QStringLiteral("50"));
}

TEST_F(Upstream, PlainMessagesLeaveTheDailyCounterAlone) {
    EXPECT_EQ(message(), srv.textReply);
    // Without the ZARP settings of WithZarp, sending writes neither counter entry.
    EXPECT_EQ(hojeZarp(), QStringLiteral("<none>"));
    EXPECT_EQ(dataZarp(), QStringLiteral("<none>"));
}
