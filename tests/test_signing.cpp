// Mail with ZARP signed for real: the development CA's certificates in the user's stores,
// a scripted proxy, and openssl as the verifier the service stands for.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "cert_fixture.h"
#include "certs/issuer_table.h"
#include "platform/paths.h"
#include "platform/pkcs11_tokens.h"
#include "relay/zarp_signing.h"
#include "upstream_fixture.h"

using namespace devca;

namespace {
const QByteArray kFrom = "From: Ana <ana@origem.pt>\r\n";
const QByteArray kMensagem = kFrom + "Subject: teste\r\n\r\n..ponto\r\ncorpo\r\n";  // as the client sends it

// What the server stores: the dot-stuffing undone and the terminator gone.
QByteArray stored(const QByteArray& wire) {
    QByteArray t = wire.chopped(3);  // ".\r\n"
    // The first line has no CRLF before it, so the replace below cannot unstuff its dot.
    if (t.startsWith('.')) t.remove(0, 1);
    // Every dot after a line break loses one character, so "\r\n..ponto" becomes "\r\n.ponto" as a
    // server stores it.
    return t.replace("\r\n.", "\r\n");
}

}  // namespace

// Builds on the Upstream fixture. It points the relay's ZARP proxy at the scripted server `srv`,
// stores each recipient as a contact to be signed for, puts the development CA hierarchy and the
// issuer table in place, and has the engine sign through assinaturaZarp over `certs`.
class Signing : public Upstream {
protected:
    // The certificate stores the tests fill with instalar and read back, for example for the
    // serial expected in the envelope.
    CertificateComponent certs;

    void SetUp() override {
        Upstream::SetUp();
        // The configured sender address that the message's From is compared against.
        mailFrom = "ana@origem.pt";
        configuracao().enderecoZarp = QStringLiteral("127.0.0.1");
        // ZARP traffic goes to the scripted server's own port, so every request it receives can be
        // checked.
        configuracao().portaZarp = srv.port();
        configuracao().enderecoMail = QStringLiteral("proxy@servico.pt");
        // Every recipient is stored with kSempre, so each message in these tests takes the signing
        // path.
        for (const QByteArray& r : kRcpts) gravarContacto({QString::fromLatin1(r), QString::fromLatin1(r), kSempre});
        hierarquia();
        criarTabelaEmissores();
        // Notices from the certificate component go into the trace, where tests look for the "not
        // sent" line.
        certs.setNotice([this](const QString& n) { trace.append(n); });
        engine->setAssinar(assinaturaZarp(certs, ui));
    }

    // A new client for the next message, once the relay let the previous one go.
    void again() {
        // The client is dropped and the test waits until the socket array is back to one entry
        // before opening the next one.
        c->disconnectFromHost();
        ASSERT_TRUE(waitFor([&] { return soc.count() == 1; }));
        c = client();
        // The greeting is read first, so the next message() starts on a fresh reply.
        ASSERT_EQ(readReply(*c), QByteArray("220 ZARP Plug-in\r\n"));
    }

    // The reply the client got to its message, followed by whatever came before the relay hung up.
    QByteArray refused(const QByteArray& text) {
        // Everything read until the relay hangs up is appended, so anyPositive can see that no
        // positive reply came at any point.
        QByteArray seen = message({}, true, text);
        return seen + readUntilClosed(*c);
    }
};

// A message to signed contacts reaches the proxy as one signed request that openssl verifies. The
// test checks its headers, its SHA1 digest and signingTime attribute, the envelope's licence
// serial and recipients, the attached original mail, and the daily counter.
TEST_F(Signing, TheProxyGetsASignedRequestThatOpensslAccepts) {
    instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    // The client gets the scripted server's own reply to the text.
    ASSERT_EQ(message({}, true, kMensagem), srv.textReply) << trace.text().toStdString();
    EXPECT_EQ(srv.lines.count("RCPT TO:<proxy@servico.pt>\r\n"), 1);
    // The server sees two NOOPs in the session with the relay.
    EXPECT_EQ(srv.lines.count("NOOP\r\n"), 2);
    ASSERT_EQ(srv.texts.size(), 1);
    // `srv.texts` holds the DATA as it came over the wire; stored() turns it into what a server
    // keeps.
    const QByteArray m = stored(srv.texts[0]);
    EXPECT_TRUE(m.startsWith("Thread-Topic: ZARP Plug-in v")) << m.left(400).constData();
    EXPECT_TRUE(m.contains("\r\nFrom: ana@origem.pt\r\nTo: a@x.pt,b@x.pt,c@x.pt\r\nSubject: ZARP Plug-in v"));
    EXPECT_TRUE(m.contains("\r\nContent-Type: multipart/signed;\r\n\tprotocol=\"application/pkcs7-signature\";\r\n"
                           "\tmicalg=SHA1;\r\n\tboundary=\"----=_NextPart_OST_Capsulas_"));

    // `status` is openssl's exit code, `printed` its report, and `content` the signed bytes.
    const Verified v = verify(m);
    ASSERT_EQ(v.status, 0) << v.printed.constData();
    EXPECT_TRUE(v.printed.contains("digestAlgorithm: \n          algorithm: sha1"));
    EXPECT_TRUE(v.printed.contains("object: signingTime"));
    const QByteArray& envelope = v.content;  // exactly the bytes that were signed
    // The first certificate in "My" is the one installed just above, whose serial must appear
    // after the licence tag.
    const QString serial = certs.store(QStringLiteral("My")).value(0).serialNumber;
    EXPECT_TRUE(envelope.contains("\t<LICENSE>" + serial.toLatin1())) << envelope.left(600).constData();
    EXPECT_TRUE(envelope.contains("\t<TO>a@x.pt</TO>\r\n\t<TO>b@x.pt</TO>\r\n\t<TO>c@x.pt</TO>\r\n</ZARPMAILREQ>"));
    // The attached mail.eml is the client's message, a leading "." once.
    const QByteArray mail = stored(kMensagem + ".\r\n");
    EXPECT_TRUE(envelope.contains("Content-Transfer-Encoding: 7bit\r\n\r\n" + mail + "\r\n------=_NextPart_OST_Original_"));
    // One message signed and sent makes the "Hoje ZARP" counter read "1".
    EXPECT_EQ(lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Hoje ZARP")), QStringLiteral("1"));
}

TEST_F(Signing, AFromOtherThanTheSenderKeepsTheMessageHere) {
    instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    // The relay refuses the message without ever connecting to the proxy.
    EXPECT_FALSE(anyPositive(refused("From: Outra <outra@origem.pt>\r\nSubject: x\r\n\r\ncorpo\r\n")));
    EXPECT_EQ(srv.connections, 0);
    ASSERT_EQ(ui.prompts.size(), 1);
    EXPECT_EQ(ui.prompts[0].labelMensagem, QStringLiteral("Os endereços da mensagem não coincidem!"));
    EXPECT_EQ(ui.prompts[0].txtMensagem, QStringLiteral("E-mail configurado: \r\nana@origem.pt\r\n\r\nE-mail da mensagem: \r\n"
                                                        "outra@origem.pt\r\n\r\nA mensagem não será enviada!"));
    // A record of the mismatch is left in the documents log folder, one file per refusal.
    const QDir docs(Paths::documentsLogFolder());
    const QStringList files = docs.entryList({QStringLiteral("EnderecoDif_*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(docs.filePath(files[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The string is split after `\xe7` so that the following 'a' is not read as another hex digit.
    // The byte is written as a single Latin-1 character.
    EXPECT_TRUE(f.readAll().startsWith("E-mail da msg: outra@origem.pt\r\nE-mail cfg: ana@origem.pt\r\n\r\nCabe\xe7" "alho: \r\nFrom: Outra"));

    // Letter case, a Resent-From line before the real one, and a message without a header all go.
    for (const QByteArray& text : {QByteArray("From: ANA@Origem.PT\r\n\r\ncorpo\r\n"),
                                   "Resent-From: <outra@origem.pt>\r\n" + kFrom + "\r\ncorpo\r\n",
                                   QByteArray("sem cabecalho\r\n")}) {
        // Each earlier message ended with the relay hanging up, so each case needs a new client.
        again();
        EXPECT_EQ(message({}, true, text), srv.textReply) << text.constData();
    }
    // All three cases reached the proxy.
    EXPECT_EQ(srv.texts.size(), 3);
}

TEST_F(Signing, APasswordProtectedKeySignsOnlyWithItsPassword) {
    instalar(QStringLiteral("My"), QStringLiteral("ana-pw.p12"));
    // The certificate is also installed beside the key under the key file's name plus ".crt".
    instalar(QStringLiteral("My"), QStringLiteral("ana.crt"), QStringLiteral("ana-pw.p12.crt"));
    // Queued answers are used one per prompt. Once the queue is empty a prompt counts as
    // cancelled, which is what the next message meets.
    ui.passwords = {QStringLiteral("segredo")};
    EXPECT_EQ(message({}, true, kMensagem), srv.textReply);
    // The prompt is labelled with the certificate's subject name.
    EXPECT_EQ(ui.passwordPrompts, QStringList{QStringLiteral("Ana Teste")});

    again();  // cancelled
    EXPECT_FALSE(anyPositive(refused(kMensagem)));
    ASSERT_EQ(ui.boxes.size(), 1);
    // A cancel shows a box naming the method, the error code and the cancellation.
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Metodo: signMessage\r\nErro: -2138568446\r\n"
                                               "A operação foi cancelada pelo utilizador.\r\nInstale o MDAC_TYP"));

    again();  // wrong: no box, as for any bad key
    ui.passwords = {QStringLiteral("errada")};
    EXPECT_FALSE(anyPositive(refused(kMensagem)));
    // The wrong password adds no box and only leaves the "not sent" line first in the trace.
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada. Problemas ao assinar.\r\n")));
    // Only the first message, signed with the right password, reached the server.
    EXPECT_EQ(srv.texts.size(), 1);

    // The same key in a PEM file behind its authority, encrypted.
    QFile::remove(certs.storeFolder(QStringLiteral("My")) + QStringLiteral("/ana-pw.p12"));
    instalar(QStringLiteral("My"), QStringLiteral("ana-cadeia.pem"));
    again();
    ui.passwords = {QStringLiteral("segredo")};
    EXPECT_EQ(message({}, true, kMensagem), srv.textReply);
    // value(1) gives an empty array rather than failing when no second text came, so a missing
    // message shows as a failed verify.
    EXPECT_EQ(verify(stored(srv.texts.value(1))).status, 0);
}

TEST_F(Signing, TwoCertificatesOfTheSenderNeedAChoice) {
    instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    instalar(QStringLiteral("My"), QStringLiteral("ana2.pem"));
    // With two certificates for the sender, the chooser is shown; left without a choice, the
    // message stays here.
    EXPECT_FALSE(anyPositive(refused(kMensagem)));  // the chooser was left without a choice
    EXPECT_EQ(ui.choosers, 1);
    EXPECT_EQ(srv.connections, 0);
    EXPECT_TRUE(ui.captions.contains(QStringLiteral("Mensagem não enviada.\r\nProblemas ao assinar.")));

    const Certificado segunda = certs.store(QStringLiteral("My")).value(1);
    // The chooser callback makes the choice by writing the second certificate's subject and serial
    // into the settings.
    ui.chooser = [&segunda] {
        configuracao().nomeCertificado = segunda.subjectName;
        configuracao().serieCertificado = segunda.serialNumber;
    };
    again();
    ASSERT_EQ(message({}, true, kMensagem), srv.textReply);
    // The chooser runs again on the second message; the failed first attempt left no choice
    // behind.
    EXPECT_EQ(ui.choosers, 2);
    // The request's From follows the chosen certificate's address as written there, in mixed case,
    // not the configured sender.
    EXPECT_TRUE(srv.texts[0].contains("\r\nFrom: Ana@Origem.PT\r\n"));
    EXPECT_EQ(verify(stored(srv.texts[0])).status, 0);
}

TEST_F(Signing, AnUnusableCertificateIsNotUsedEvenAlone) {
    // This certificate is refused even as the only candidate, and the chooser reports that none
    // was found.
    instalar(QStringLiteral("My"), QStringLiteral("nosig.pem"));
    EXPECT_FALSE(anyPositive(refused(kMensagem)));
    EXPECT_EQ(ui.choosers, 1);  // it tells the user that none was found
    EXPECT_EQ(srv.connections, 0);
    EXPECT_TRUE(trace.text().startsWith(QStringLiteral("Mensagem não enviada. Problemas ao assinar.\r\n")));
}

// The user's certificate where the user keeps it: on a token (SoftHSM2 stands for a smart
// card) or in Thunderbird's certificate database.
class TokenSigning : public Signing {
protected:
    QTemporaryDir dir;
    // `tokens` is built from `dir`, so `dir` must stay declared first for its path to exist when
    // `tokens` is initialised.
    QString tokens = dir.path() + QStringLiteral("/cartao");

    void SetUp() override {
        Signing::SetUp();
        // Every test starts with a card holding a key made without the extra option.
        cartao({});
    }
    // Rebuilds the card from scratch with the given label, PIN and key option, then points
    // SOFTHSM2_CONF at the new configuration. The script gets 30 s.
    void cartao(const QString& chave) {
        QDir(tokens).removeRecursively();
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(TESTS_DIR "/make_token.sh"), QStringLiteral("softhsm"), tokens,
                                         QStringLiteral("Cartão Teste"), QStringLiteral("1234"), chave});
        ASSERT_TRUE(p.waitForFinished(30000) && p.exitCode() == 0) << p.readAllStandardError().constData();
        // The variable is set only after the script has written the configuration it names.
        qputenv("SOFTHSM2_CONF", (tokens + QStringLiteral("/softhsm2.conf")).toUtf8());
    }
    void TearDown() override {
        // Opened tokens are forgotten and the variables cleared before the base teardown, so no
        // later test sees this card.
        esquecerTokens();
        qunsetenv("SOFTHSM2_CONF");
        qunsetenv("PKCS11SPY");
        Signing::TearDown();
    }
};

// The card's certificate is listed with its place, its PIN is asked once for two messages, and
// both signatures pass openssl and gpgsm. Once the card is gone, its certificate is no longer
// listed and the message is refused.
TEST_F(TokenSigning, TheCardSignsItsPinAskedOnceAndACardTakenAwayIsNotFound) {
    const QList<Certificado> my = certs.store(QStringLiteral("My"));
    ASSERT_EQ(my.size(), 1);
    // The place names the token label and the reader slot.
    EXPECT_EQ(my[0].lugar, QStringLiteral("Cartão Teste (leitor 0)"));
    ui.passwords = {QStringLiteral("1234")};
    ASSERT_EQ(message({}, true, kMensagem), srv.textReply) << trace.text().toStdString();
    again();
    ASSERT_EQ(message({}, true, kMensagem), srv.textReply) << trace.text().toStdString();
    EXPECT_EQ(ui.passwordPrompts, QStringList{QStringLiteral("PIN de Cartão Teste (leitor 0)")}) << "once for both";
    for (const QByteArray& t : srv.texts) {
        const Verified v = verify(stored(t));
        EXPECT_EQ(v.status, 0) << v.printed.constData();
        EXPECT_TRUE(v.printed.contains("algorithm: sha1"));
        // gpgsm checks the same detached signature against the signed bytes openssl returned.
        const auto [estado, disse] = verifyGpgsm(stored(t), v.content);
        EXPECT_EQ(estado, 0) << disse.constData();
        EXPECT_TRUE(disse.contains("Good signature from \"/CN=Ana Teste\"")) << disse.constData();
    }

    // Deleting the token files takes the card away.
    ASSERT_TRUE(QDir(tokens + QStringLiteral("/tokens")).removeRecursively());
    EXPECT_TRUE(certs.store(QStringLiteral("My")).isEmpty());
    again();
    EXPECT_FALSE(anyPositive(refused(kMensagem)));
    EXPECT_EQ(ui.choosers, 1) << "the chooser's none-found path";
    // Still two: the third message never reached the server.
    EXPECT_EQ(srv.texts.size(), 2);
}

// Cancel keeps the message; so does a wrong PIN, which goes to the card exactly once: a card
// locks after a few. pkcs11-spy, named in the settings in front of the card's module, counts
// the logins.
TEST_F(TokenSigning, CancelAndAWrongPinKeepTheMessageAndAWrongPinIsTriedOnce) {
    // The settings name the spy module, and PKCS11SPY tells it which real module to pass calls on
    // to. Every call is logged to the file below.
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Modulos PKCS11"),
                QStringLiteral("/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so"));
    const QString espia = dir.path() + QStringLiteral("/spy.log");
    qputenv("PKCS11SPY", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so");
    qputenv("PKCS11SPY_OUTPUT", espia.toUtf8());

    EXPECT_FALSE(anyPositive(refused(kMensagem)));  // no PIN given: cancelled
    again();
    ui.passwords = {QStringLiteral("9999")};
    // The second attempt gives a PIN the card rejects.
    const QByteArray recusa = refused(kMensagem);
    // A wrong PIN is answered with a 451 temporary failure, so the client keeps the message.
    EXPECT_TRUE(recusa.startsWith("451 ")) << recusa.constData();
    EXPECT_EQ(ui.passwordPrompts.size(), 2) << "asked once each time, never again on its own";
    ASSERT_FALSE(ui.boxes.isEmpty());
    EXPECT_TRUE(ui.boxes.last().text.contains(QStringLiteral("PIN incorrecto"))) << ui.boxes.last().text.toStdString();
    QFile log(espia);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the spy stood in for the module";
    // One login across both attempts: the cancelled one never reached the card, and the wrong PIN
    // is not retried.
    EXPECT_EQ(log.readAll().count("C_Login"), 1);
    EXPECT_EQ(srv.texts.size(), 0);
}

// Thunderbird's own database signs in place, its primary password asked through the same prompt.
TEST_F(Signing, ThunderbirdsCertificateDatabaseSignsWithItsPrimaryPassword) {
    // A profile folder plus profiles.ini marking it as the default is what the component searches
    // for.
    const QString perfil = QDir::homePath() + QStringLiteral("/.thunderbird/abcd.default");
    QDir().mkpath(perfil);
    QFile ini(QDir::homePath() + QStringLiteral("/.thunderbird/profiles.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\nDefault=1\n");
    ini.close();
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(TESTS_DIR "/make_token.sh"), QStringLiteral("nss"), perfil, QStringLiteral("segredo")});
    ASSERT_TRUE(p.waitForFinished(30000) && p.exitCode() == 0) << p.readAllStandardError().constData();
    const QList<Certificado> my = certs.store(QStringLiteral("My"));
    ASSERT_EQ(my.size(), 1);
    // The database's certificate is listed as coming from the default profile.
    EXPECT_EQ(my[0].lugar, QStringLiteral("Thunderbird (perfil default)"));
    ui.passwords = {QStringLiteral("segredo")};
    ASSERT_EQ(message({}, true, kMensagem), srv.textReply) << trace.text().toStdString();
    EXPECT_EQ(ui.passwordPrompts, QStringList{QStringLiteral("Palavra-passe principal de Thunderbird (perfil default)")});
    EXPECT_EQ(verify(stored(srv.texts.value(0))).status, 0);
    // The opened database is forgotten before the base teardown, as TokenSigning does in its own
    // teardown.
    esquecerTokens();
}

// A qualified signature key (CKA_ALWAYS_AUTHENTICATE) has its PIN asked for each signature.
TEST_F(TokenSigning, AKeyThatWantsItsPinEachTimeIsAskedEachTime) {
    // The card is rebuilt with a key that wants its PIN at every use.
    cartao(QStringLiteral("always"));
    // Three answers: the login PIN and one per-signature PIN for the first message, and one
    // per-signature PIN for the second.
    ui.passwords = {QStringLiteral("1234"), QStringLiteral("1234"), QStringLiteral("1234")};
    ASSERT_EQ(message({}, true, kMensagem), srv.textReply) << trace.text().toStdString();
    again();
    ASSERT_EQ(message({}, true, kMensagem), srv.textReply) << trace.text().toStdString();
    const QString pin = QStringLiteral("PIN de Cartão Teste (leitor 0)");
    // After the first login only the per-signature prompt comes back.
    EXPECT_EQ(ui.passwordPrompts, QStringList({pin, pin + QStringLiteral(" para esta assinatura"), pin + QStringLiteral(" para esta assinatura")}));
    for (const QByteArray& t : srv.texts) EXPECT_EQ(verify(stored(t)).status, 0);
}
