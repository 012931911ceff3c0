#pragma once
// The service request envelope: the message's tidying, the stamp and the MIME layout
// that carries the request part and the message as an attached mail.eml.
#include <QByteArray>
#include <QDateTime>
#include <QString>

// Day, month, four-digit year, ".", hours, minutes, seconds: "07122026.160730".
QByteArray carimbo(const QDateTime& t);

// Drops the mail client's multipart preamble sentence that follows the header block.
QByteArray semPreambulo(QByteArray texto, qsizetype fimCabecalho);

// The envelope is cabeca, the message text, cauda. The message is never copied into it.
struct Envelope {
    QByteArray cabeca;  // up to the attached message, "<LICENSE>NULL</LICENSE>" in its request part
    QByteArray cauda;   // the message's line end and the closing boundary
};
Envelope construirEnvelope(const QByteArray& fronteira, const QByteArray& listaDestinatarios);

// Fills the first LICENSE field with the certificate's serial and the stamp without its ".".
void preencherLicenca(QByteArray& cabeca, const QString& serie, const QByteArray& carimbo);

// The multipart/signed message around the envelope and its detached signature, made in
// the message text's own buffer. Leaves room for the SMTP terminator.
QByteArray embrulharAssinado(QByteArray texto, const Envelope& e, const QByteArray& assinatura, const QString& from,
                             const QByteArray& listaDestinatarios, const QByteArray& carimbo);
