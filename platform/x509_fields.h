#pragma once
// Reads the fields the relay uses out of an X.509 certificate.
#include "platform/certificado.h"
#include "platform/openssl_util.h"

Certificado lerCertificado(X509* x, const QString& ficheiro = {});
X509Ptr x509De(const QByteArray& der);
QByteArray derDe(X509* x);
// The issuer's name and key match the certificate, and its signature verifies.
bool emitidoPor(const Certificado& c, const Certificado& emissor);
bool autoAssinado(const Certificado& c);
