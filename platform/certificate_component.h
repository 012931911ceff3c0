#pragma once
// The certificate stores "My", "Ca" and "Root" of the user, and detached signing with
// a certificate of "My". The stores are folders of certificate files; "My" also holds the
// certificates of the user's PKCS #11 tokens and NSS databases.
#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

#include "platform/certificate_files.h"

// Errors the callers tell apart.
constexpr long kCertObjectExists = static_cast<qint32>(0x800700B7u);  // shown signed, as on Windows
constexpr long kCertBadKey = static_cast<qint32>(0x80090003u);
constexpr long kCertCancelled = static_cast<qint32>(0x80880902u);
constexpr long kCertStoreUnreadable = 70;  // permission denied

struct SignResult {
    long error = 0;          // 0 when signed
    QString description;
    QByteArray base64;       // detached PKCS #7 SignedData, Base64 in lines
};

// Asks a person for the password of a certificate's private key; nullopt when cancelled.
using PasswordPrompt = std::function<std::optional<QString>(const QString& certificado)>;

class CertificateComponent {
public:
    // folder holds My, Ca and Root; empty means the user's own stores.
    explicit CertificateComponent(QString folder = {});
    // Where a file that cannot be used is named, once per file.
    void setNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }
    QString storeFolder(const QString& name) const;

    // The certificates of a store, in file-name order (for "My", the tokens' after); throws
    // RunError when the folder exists but cannot be read. A missing folder is an empty store.
    QList<Certificado> store(const QString& name);
    // Certificates whose subject holds the name (ignoring case), optionally only time-valid ones.
    QList<Certificado> findBySubject(const QString& storeName, const QString& subject, bool validOnly);
    // The intermediates above a certificate that "Ca" holds, nearest first (never a self-signed one).
    QList<Certificado> chainFromCa(const Certificado& c);

    // Signs the content, given as pieces that follow one another.
    SignResult signDetached(const Certificado& signer, const QList<QByteArrayView>& content,
                            const QDateTime& signingTime, const PasswordPrompt& prompt);

private:
    // A store's own folder.
    QList<Certificado> pasta(const QString& name);
    void skipped(const QString& path, const QString& why);
    // A file's certificates, read again only when the file (or the one beside it) changed.
    const LeituraCertificados& lido(const QString& path, bool personal);

    struct Lido {
        QString marca;
        LeituraCertificados certs;
    };
    QString folder_;
    QHash<QString, Lido> lidos_;
    std::function<void(const QString&)> notice_;
    QSet<QString> named_;
};
