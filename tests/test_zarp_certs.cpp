// zarp-certs as a person uses it to put a certificate in place and see whether it can sign.
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>

#include "cert_fixture.h"
#include "support.h"

using namespace devca;

namespace {
struct Saida {
    int status = -1;
    QString out;
};

// Writes input to standard input (a password or PIN line) and closes it so the tool sees end of
// input. Waits up to 15 seconds. Standard output comes before standard error in out.
Saida certs(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(ZARP_CERTS_BIN), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(15000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Full path of a file in the My store folder as the certificate component resolves it in the
// current temporary home. Used to check what import copied or remove deleted.
QString my(const QString& file) { return CertificateComponent().storeFolder(QStringLiteral("My")) + QLatin1Char('/') + file; }
}  // namespace

// Imports a password-protected file, with the password on standard input, into the store spelled
// "my". The copy must land in the My folder, so the store name is matched without regard to case.
TEST(ZarpCerts, ImportChecksTheFileAndKeepsItPrivate) {
    TempHome home;
    Saida r = certs({QStringLiteral("import"), QStringLiteral("my"), path(QStringLiteral("ana-pw.p12"))}, "segredo\n");
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(my(QStringLiteral("ana-pw.p12"))).constData(), &st), 0);
    // The copied key file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(QFileInfo::exists(my(QStringLiteral("ana-pw.p12.crt"))));  // so it lists without its password
    r = certs({QStringLiteral("list"), QStringLiteral("My")});
    EXPECT_TRUE(r.out.contains(thumbprint(QStringLiteral("ana.crt")))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("e-mail:     ana@origem.pt")));

    // Importing the same file again, now spelled "My", is refused as already present.
    EXPECT_TRUE(certs({QStringLiteral("import"), QStringLiteral("My"), path(QStringLiteral("ana-pw.p12"))}, "segredo\n")
                    .out.contains(QStringLiteral("already exists")));
    // A wrong password, a certificate without its key, a file of the wrong kind: nothing is copied.
    const QString copy = home.path() + QStringLiteral("/outra.p12");
    // The copies get names not yet in the store, so the check below shows whether that attempt
    // copied anything: outra.p12 is tried with the wrong password, sem-chave.pem is a key-less
    // certificate, and root.crt is a plain certificate.
    QFile::copy(path(QStringLiteral("ana-pw.p12")), copy);
    const QString semChave = home.path() + QStringLiteral("/sem-chave.pem");
    QFile::copy(path(QStringLiteral("root.crt")), semChave);
    for (const auto& [file, input] : {std::pair{copy, QByteArray("errada\n")}, std::pair{semChave, QByteArray()},
                                      std::pair{path(QStringLiteral("root.crt")), QByteArray()}}) {
        r = certs({QStringLiteral("import"), QStringLiteral("My"), file}, input);
        EXPECT_EQ(r.status, 1) << file.toStdString() << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(my(QFileInfo(file).fileName()))) << file.toStdString();
    }
}

// Seeds My with a certificate that has a key and one named orphan.pem, Ca with the intermediate
// and Root with the root. The first check fails because the root is not yet accepted as an issuer.
TEST(ZarpCerts, CheckSaysWhyACertificateCannotSignAndRemoveTakesItAway) {
    TempHome home;
    for (const char* f : {"ana.p12", "orphan.pem"})
        ASSERT_EQ(certs({QStringLiteral("import"), QStringLiteral("My"), path(QString::fromLatin1(f))}).status, 0);
    ASSERT_EQ(certs({QStringLiteral("import"), QStringLiteral("Ca"), path(QStringLiteral("inter.crt"))}).status, 0);
    ASSERT_EQ(certs({QStringLiteral("import"), QStringLiteral("Root"), path(QStringLiteral("root.crt"))}).status, 0);
    Saida r = certs({QStringLiteral("check"), QStringLiteral("ana@origem.pt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ana Teste (ana@origem.pt, ") + thumbprint(QStringLiteral("ana.crt")) +
                               QStringLiteral("): its issuer is not trusted"))) << r.out.toStdString();

    // Giving emissores the root's thumbprint for the local machine hive turns the result into
    // "qualifies". The address is also matched without regard to case, and orphan.pem is reported
    // with an issuer found in neither store.
    emissores(Hive::LocalMachine, thumbprint(QStringLiteral("root.crt")));
    r = certs({QStringLiteral("check"), QStringLiteral("ANA@origem.pt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Ana Teste (ana@origem.pt, ") + thumbprint(QStringLiteral("ana.crt")) +
                               QStringLiteral("): qualifies"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("): its issuer was found in neither Ca nor Root")));
    // An address no certificate carries gets its own message.
    EXPECT_TRUE(certs({QStringLiteral("check"), QStringLiteral("outra@origem.pt")}).out.contains(QStringLiteral("another address")));

    // Removal accepts the thumbprint in lowercase hex. A second removal of the same thumbprint
    // fails, and a check with no address exits 1 once nothing qualifies.
    const QString t = thumbprint(QStringLiteral("ana.crt")).toLower();
    EXPECT_EQ(certs({QStringLiteral("remove"), QStringLiteral("My"), t}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(my(QStringLiteral("ana.p12"))));
    EXPECT_EQ(certs({QStringLiteral("remove"), QStringLiteral("My"), t}).status, 1);
    EXPECT_EQ(certs({QStringLiteral("check")}).status, 1);  // nothing left that qualifies
}

// A card's certificate is listed with its place, signs with the PIN read from standard input,
// and is not the tool's to remove.
TEST(ZarpCerts, ACardsCertificateIsListedSignsAndStaysOnTheCard) {
    TempHome home;
    QProcess p;
    // make_token.sh builds a SoftHSM token under the temporary home with the label "Cartão Teste"
    // and PIN 1234. SOFTHSM2_CONF then points the token library at it for every process this test
    // starts.
    p.start(QStringLiteral("bash"), {QStringLiteral(TESTS_DIR "/make_token.sh"), QStringLiteral("softhsm"), home.path() + QStringLiteral("/cartao"),
                                     QStringLiteral("Cartão Teste"), QStringLiteral("1234")});
    ASSERT_TRUE(p.waitForFinished(30000) && p.exitCode() == 0) << p.readAllStandardError().constData();
    qputenv("SOFTHSM2_CONF", (home.path() + QStringLiteral("/cartao/softhsm2.conf")).toUtf8());
    hierarquia();
    Saida r = certs({QStringLiteral("list"), QStringLiteral("My")});
    // The listing shows the token label and reader number as the certificate's place.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nCartão Teste (leitor 0)\n  subject:    CN=Ana Teste\n"))) << r.out.toStdString();
    r = certs({QStringLiteral("check"), QStringLiteral("ana@origem.pt")}, "1234\n");
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("qualifies; a test signature on Cartão Teste (leitor 0) was made"))) << r.out.toStdString();
    // The wrong PIN makes the test signature fail with the card's own message and status 1.
    r = certs({QStringLiteral("check"), QStringLiteral("ana@origem.pt")}, "0000\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("failed: PIN incorrecto"))) << r.out.toStdString();
    // A certificate on the card is not removed, and the message points to the card's own tools.
    r = certs({QStringLiteral("remove"), QStringLiteral("My"), thumbprint(QStringLiteral("ana.crt"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("that certificate is on Cartão Teste (leitor 0): manage it with the card's own tools")))
        << r.out.toStdString();
    // Unsetting the variable keeps the token from showing up in later tests that run in the same
    // process.
    qunsetenv("SOFTHSM2_CONF");
}
