// The user's certificate stores read through OpenSSL, and which certificates qualify.
#include <QDir>
#include <QFile>
#include <algorithm>

#include "cert_fixture.h"
#include "certs/certificador.h"
#include "certs/issuer_table.h"
#include "platform/clock.h"
#include "scripted_interface.h"
#include "support.h"

using namespace devca;

namespace {
// Subject names of the certificates, in the order given, for comparing lists.
QStringList nomes(const QList<Certificado>& certs) {
    QStringList out;
    for (const Certificado& c : certs) out << c.subjectName;
    return out;
}

// Standard extended key usage identifiers for e-mail protection and for TLS client authentication.
const QString kEmail = QStringLiteral("1.3.6.1.5.5.7.3.4");
const QString kClientAuth = QStringLiteral("1.3.6.1.5.5.7.3.2");
}  // namespace

// Each test gets a fresh temporary home and a CertificateComponent. The notices it raises about
// files it cannot use are collected in order.
class Certificates : public ::testing::Test {
protected:
    TempHome home;
    CertificateComponent certs;
    QStringList notices;

    void SetUp() override {
        certs.setNotice([this](const QString& n) { notices << n; });
        // Clears any fixed time, so each test starts on the real clock, even after a test that set
        // one.
        Clock::fix(std::nullopt);
    }

    // Returns the first certificate in the My store with that subject name. If there is none, the
    // test is marked failed and an empty Certificado is returned so the test can go on.
    Certificado mine(const QString& name) {
        for (const Certificado& c : certs.store(QStringLiteral("My")))
            if (c.subjectName == name) return c;
        ADD_FAILURE() << "no certificate " << name.toStdString();
        return {};
    }

    // Returns the reason recusa gives for a My certificate, with an optional sender address and an
    // optional list of allowed extended key usages.
    Recusa why(const QString& name, const QString& remetente = {}, const QString& eku = {}) {
        return recusa(certs, mine(name), remetente, eku);
    }
};

TEST_F(Certificates, FieldsReadAsOpensslPrintsThem) {
    instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    instalar(QStringLiteral("My"), QStringLiteral("ana2.pem"));
    const Certificado ana = mine(QStringLiteral("Ana Teste"));
    const QStringList shown = openssl({QStringLiteral("x509"), QStringLiteral("-in"), path(QStringLiteral("ana.crt")),
                                       QStringLiteral("-noout"), QStringLiteral("-serial"), QStringLiteral("-enddate")})
                                  .split(QLatin1Char('\n'));
    // The serial must equal openssl's serial= line exactly. The enddate line is shown only if the
    // end-date check fails.
    EXPECT_EQ(QStringLiteral("serial=") + ana.serialNumber, shown.value(0));
    EXPECT_EQ(ana.thumbprint, thumbprint(QStringLiteral("ana.crt")));
    EXPECT_EQ(ana.validTo, QDateTime(QDate(2069, 12, 31), QTime(23, 59, 59), Qt::UTC)) << shown.value(1).toStdString();
    EXPECT_EQ(ana.validFrom, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(ana.issuerName, QStringLiteral("ZARP Dev Intermediate CA"));
    EXPECT_EQ(ana.subjectEmail, QStringLiteral("ana@origem.pt"));  // from the subjectAltName
    EXPECT_TRUE(ana.digitalSignature);
    EXPECT_EQ(ana.ekus, QStringList{kEmail});
    // Without an e-mail subjectAltName the subject's emailAddress attribute is the address.
    EXPECT_EQ(mine(QStringLiteral("Ana Segunda")).subjectEmail, QStringLiteral("Ana@Origem.PT"));
}

TEST_F(Certificates, EachUnusableCertificateHasItsReason) {
    hierarquia();
    criarTabelaEmissores();
    for (const char* f : {"ana.p12", "ana2.pem", "expired.pem", "nosig.pem", "clientauth.pem", "self.pem", "orphan.pem"})
        instalar(QStringLiteral("My"), QString::fromLatin1(f));
    EXPECT_EQ(why(QStringLiteral("Ana Teste")), Recusa::Nenhuma);
    EXPECT_EQ(why(QStringLiteral("Ana Expirada")), Recusa::Expirado);
    EXPECT_EQ(why(QStringLiteral("Ana Sem Assinatura")), Recusa::SemAssinaturaDigital);
    // A certificate whose only usage is client authentication fails a list holding only e-mail
    // protection, but passes when no list is given.
    EXPECT_EQ(why(QStringLiteral("Ana Cliente"), {}, kEmail), Recusa::ForaDaListaEku);
    EXPECT_EQ(why(QStringLiteral("Ana Cliente")), Recusa::Nenhuma);  // no list, no EKU requirement
    // The certificate from self.pem is refused as untrusted, and the one from orphan.pem because
    // its issuer is in no store.
    EXPECT_EQ(why(QStringLiteral("Ana Propria")), Recusa::EmissorNaoConfiavel);
    EXPECT_EQ(why(QStringLiteral("Ana Orfa")), Recusa::EmissorNaoEncontrado);
    EXPECT_EQ(why(QStringLiteral("Ana Teste"), QStringLiteral("outra@origem.pt")), Recusa::OutroEndereco);

    // Items of the list and identifiers are trimmed; the sender filter ignores letter case.
    const QString lista = kClientAuth + QStringLiteral("; ") + kEmail;
    EXPECT_EQ(nomes(certificadosQualificados(certs, QStringLiteral("ana@origem.pt"), lista)),
              QStringList({QStringLiteral("Ana Teste"), QStringLiteral("Ana Segunda"), QStringLiteral("Ana Cliente")}));
    EXPECT_EQ(nomes(certificadosQualificados(certs, QStringLiteral("ana@origem.pt"), kEmail)),
              QStringList({QStringLiteral("Ana Teste"), QStringLiteral("Ana Segunda")}));

    // A fixed clock past the validity ends every certificate's use.
    Clock::fix(QDateTime(QDate(2070, 6, 1), QTime(12, 0)));
    EXPECT_EQ(why(QStringLiteral("Ana Teste")), Recusa::Expirado);
}

TEST_F(Certificates, OnlyAnIssuerTheAdministratorTrustsCounts) {
    instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    instalar(QStringLiteral("Ca"), QStringLiteral("inter.crt"));
    instalar(QStringLiteral("Root"), QStringLiteral("root.crt"));
    const QString root = thumbprint(QStringLiteral("root.crt"));

    criarTabelaEmissores();
    // Only the table's built-in rows exist, and none of them matches the test root.
    EXPECT_FALSE(Confiavel(certs, mine(QStringLiteral("Ana Teste"))));  // the built-in rows match nothing

    // An issuer list written under the current user does not make the certificate trusted.
    emissores(Hive::CurrentUser, root);  // a user cannot make a certificate trusted
    criarTabelaEmissores();
    EXPECT_FALSE(Confiavel(certs, mine(QStringLiteral("Ana Teste"))));

    // Lower case, spaces and a second, malformed entry.
    emissores(Hive::LocalMachine, QStringLiteral("xyz;  ") + root.toLower().insert(8, QLatin1Char(' ')) + QLatin1Char(';'));
    criarTabelaEmissores();
    EXPECT_EQ(tabelaEmissores().size(), 17);
    EXPECT_TRUE(Confiavel(certs, mine(QStringLiteral("Ana Teste"))));

    // The root must be in a store for the chain to reach it.
    QFile::remove(certs.storeFolder(QStringLiteral("Root")) + QStringLiteral("/root.crt"));
    EXPECT_EQ(why(QStringLiteral("Ana Teste")), Recusa::EmissorNaoEncontrado);
    instalar(QStringLiteral("Ca"), QStringLiteral("root.crt"));
    EXPECT_TRUE(Confiavel(certs, mine(QStringLiteral("Ana Teste"))));

    // An intermediate found in "Root" counts when "Ca" has none.
    QFile::remove(certs.storeFolder(QStringLiteral("Ca")) + QStringLiteral("/inter.crt"));
    EXPECT_EQ(why(QStringLiteral("Ana Teste")), Recusa::EmissorNaoEncontrado);
    instalar(QStringLiteral("Root"), QStringLiteral("inter.crt"));
    EXPECT_TRUE(Confiavel(certs, mine(QStringLiteral("Ana Teste"))));
}

TEST_F(Certificates, AnIssuerThatBearsTheNameButDidNotSignIsNoIssuer) {
    instalar(QStringLiteral("Root"), QStringLiteral("root.crt"));
    emissores(Hive::LocalMachine, thumbprint(QStringLiteral("root.crt")));
    criarTabelaEmissores();
    instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    // A certificate with the real intermediate's name that did not sign Ana's certificate does not
    // count as its issuer.
    instalar(QStringLiteral("Ca"), QStringLiteral("impostor.crt"));  // trusted itself, and named like the real one
    EXPECT_EQ(why(QStringLiteral("Ana Teste")), Recusa::EmissorNaoEncontrado);
    instalar(QStringLiteral("Ca"), QStringLiteral("inter.crt"));
    EXPECT_EQ(why(QStringLiteral("Ana Teste")), Recusa::Nenhuma);
}

TEST_F(Certificates, FilesThatCannotBeUsedAreSkippedAndNamedOnce) {
    instalar(QStringLiteral("My"), QStringLiteral("ana-legacy.p12"));  // RC2/3DES from older systems
    instalar(QStringLiteral("My"), QStringLiteral("ana-pw.p12"));      // needs its password
    instalar(QStringLiteral("My"), QStringLiteral("root.crt"), QStringLiteral("sem-chave.pem"));
    QFile junk(certs.storeFolder(QStringLiteral("My")) + QStringLiteral("/lixo.pfx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a certificate");
    junk.close();

    // Only the legacy-format file yields a certificate. The password-protected file, the file that
    // is no certificate and the certificate without a key are each skipped with a notice.
    EXPECT_EQ(nomes(certs.store(QStringLiteral("My"))), QStringList{QStringLiteral("Ana Teste")});
    // A second read adds no notice, so each unusable file is named once.
    certs.store(QStringLiteral("My"));
    ASSERT_EQ(notices.size(), 3) << notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("ana-pw.p12")));
    EXPECT_TRUE(notices[1].contains(QStringLiteral("lixo.pfx")));
    EXPECT_TRUE(notices[2].contains(QStringLiteral("sem-chave.pem")));

    // With the certificate file beside it, the protected file is listed without its password.
    instalar(QStringLiteral("My"), QStringLiteral("ana.crt"), QStringLiteral("ana-pw.p12.crt"));
    const QList<Certificado> listed = certs.store(QStringLiteral("My"));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[1].ficheiro.endsWith(QStringLiteral("/ana-pw.p12")));
    EXPECT_EQ(listed[1].thumbprint, thumbprint(QStringLiteral("ana.crt")));
}

TEST_F(Certificates, StoredChoiceIsFoundByNameAndExactSerial) {
    instalar(QStringLiteral("My"), QStringLiteral("ana.p12"));
    instalar(QStringLiteral("My"), QStringLiteral("expired.pem"));
    const Certificado ana = mine(QStringLiteral("Ana Teste"));
    // The subject name matches regardless of letter case, but the serial only exactly. An expired
    // certificate is not found even by its own name and serial.
    ASSERT_TRUE(procurarCertificado(certs, QStringLiteral("ana teste"), ana.serialNumber));
    EXPECT_FALSE(procurarCertificado(certs, QStringLiteral("Ana Teste"), ana.serialNumber.toLower()));
    EXPECT_FALSE(procurarCertificado(certs, QStringLiteral("Ana Expirada"), mine(QStringLiteral("Ana Expirada")).serialNumber));
}
