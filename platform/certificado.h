#pragma once
// A certificate as the relay reads it: plain data, taken once from the certificate file.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct Certificado {
    QString serialNumber;    // upper-case hexadecimal, most significant byte first
    QString thumbprint;      // SHA-1 of the DER form, 40 upper-case hexadecimal digits
    QString subjectName;     // simple names
    QString issuerName;
    QString subjectEmail;    // the e-mail subjectAltName, else the emailAddress attribute
    QString subjectText;     // every attribute of the subject, "CN=..., O=..."
    QDateTime validFrom;     // UTC
    QDateTime validTo;
    bool digitalSignature = false;  // the key-usage extension is present and allows it
    QStringList ekus;        // enhanced key usage identifiers, dotted
    QByteArray der;
    QString ficheiro;        // the store file it came from; empty for a token's
    QString lugar;           // where it lives, for a person: empty for the store folder
    // A certificate on a PKCS #11 token, and its key beside it there.
    QString modulo;          // the module file
    QString parametrosModulo;  // its initialisation text (NSS's configdir)
    QString serieToken;      // the token's serial number and label, as the token gives them
    QString rotuloToken;
    QByteArray idToken;      // CKA_ID of the certificate and of its key
};

inline bool noToken(const Certificado& c) { return !c.modulo.isEmpty(); }

inline bool timeValid(const Certificado& c, const QDateTime& at) { return c.validFrom <= at && at <= c.validTo; }
