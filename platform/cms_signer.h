#pragma once
// Detached CMS (PKCS #7) signing over exactly the given bytes.
#include <QDateTime>
#include <QList>

#include "platform/openssl_util.h"

struct AssinaturaCms {
    QByteArray base64;  // SignedData in DER, Base64 in lines of 76 characters joined by CR LF
    QString erro;       // empty when signed
};

// SHA-1 digest, the signer's certificate and the chain certificates (DER), and the
// signing-time attribute at the given moment. The content is the pieces one after the other.
AssinaturaCms assinarDestacado(X509* cert, EVP_PKEY* key, const QList<QByteArray>& cadeia,
                               const QList<QByteArrayView>& conteudo, const QDateTime& quando);

// Base64 broken into lines of 76 characters joined by CR LF, with no line break at the end.
QByteArray base64EmLinhas(const QByteArray& bytes);
