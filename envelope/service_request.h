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

// The envelope around the message text, with "<LICENSE>NULL</LICENSE>" in its request part.
QByteArray construirEnvelope(const QByteArray& fronteira, const QByteArray& listaDestinatarios,
                             const QByteArray& texto);

// Fills the first LICENSE field with the certificate's serial and the stamp without its ".".
void preencherLicenca(QByteArray& envelope, const QString& serie, const QByteArray& carimbo);

// The multipart/signed message around the envelope and its detached signature.
QByteArray embrulharAssinado(const QByteArray& envelope, const QByteArray& assinatura, const QString& from,
                             const QByteArray& listaDestinatarios, const QByteArray& carimbo);
