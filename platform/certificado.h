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
    QString ficheiro;        // the store file it came from
};

inline bool timeValid(const Certificado& c, const QDateTime& at) { return c.validFrom <= at && at <= c.validTo; }
