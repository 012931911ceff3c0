#pragma once
// The files of the certificate stores: certificates for listing, private keys for signing.
#include <QList>

#include "platform/certificado.h"
#include "platform/openssl_util.h"

struct LeituraCertificados {
    QList<Certificado> certs;
    QString erro;  // why the file could not be used; empty when it was read
};

// Every certificate of an authorities' file: PEM with one or more, or DER.
LeituraCertificados lerFicheiroAutoridades(const QString& path);

// The user's certificate in a personal file: a PKCS #12 file opened without a password
// (or, when it needs one, the certificate file written beside it), or a PEM file that
// holds a certificate and its private key. Never asks for a password.
LeituraCertificados lerFicheiroPessoal(const QString& path);

// The certificate file kept beside a PKCS #12 file whose certificates need its password.
inline QString ficheiroCompanheiro(const QString& pkcs12) { return pkcs12 + QStringLiteral(".crt"); }

bool ePkcs12(const QString& path);

// The file name endings a personal store ("My") or an authorities' store takes.
QStringList extensoesDaLoja(bool pessoal);

enum class EstadoChave { Lida, PrecisaPalavraPasse, Invalida };
struct Chave {
    EstadoChave estado = EstadoChave::Invalida;
    PkeyPtr key;
    X509Ptr cert;  // the certificate a PKCS #12 file pairs with the key; null for PEM
};

// The private key of a personal file; without a password first (palavraPasse null).
Chave lerChave(const QString& path, const QByteArray* palavraPasse);
