#pragma once
// What the relay needs of a certificate store and signer: the user's stores "My",
// "Ca" and "Root", certificates as the relay reads them, and detached signing.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct Certificado {
    QString serialNumber;
    QString thumbprint;      // SHA-1, 40 hexadecimal digits
    QString subjectName;     // simple names
    QString issuerName;
    QString subjectEmail;
    QDateTime validFrom;
    QDateTime validTo;
    bool digitalSignature = false;
    QStringList ekus;        // enhanced key usage identifiers
    QByteArray der;
};

// Errors the callers tell apart.
constexpr long kCertObjectExists = static_cast<long>(0x800700B7);
constexpr long kCertBadKey = static_cast<long>(0x80090003);
constexpr long kCertCancelled = static_cast<long>(0x80880902);

struct SignResult {
    long error = 0;          // 0 when signed
    QString description;
    QByteArray base64;       // detached PKCS #7 SignedData, Base64
};

class CertificateComponent {
public:
    virtual ~CertificateComponent() = default;
    // The certificates of a store, in the store's order; throws RunError when it cannot be opened.
    virtual QList<Certificado> store(const QString& name) = 0;
    // Certificates of a store whose subject simple name matches, optionally only time-valid ones.
    virtual QList<Certificado> findBySubject(const QString& storeName, const QString& subject,
                                             bool validOnly) = 0;
    virtual bool timeValid(const Certificado& c, const QDateTime& at) = 0;
    virtual SignResult signDetached(const Certificado& signer, const QByteArray& content,
                                    const QDateTime& signingTime) = 0;
};

// The component until the OpenSSL stores and signer are built: it holds no
// certificate, and signing fails with a clear reason.
class NoCertificateComponent : public CertificateComponent {
public:
    QList<Certificado> store(const QString& name) override;
    QList<Certificado> findBySubject(const QString& storeName, const QString& subject,
                                     bool validOnly) override;
    bool timeValid(const Certificado& c, const QDateTime& at) override;
    SignResult signDetached(const Certificado& signer, const QByteArray& content,
                            const QDateTime& signingTime) override;
};
