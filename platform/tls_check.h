#pragma once
// What the relay trusts in an upstream server's certificate, and how a refused
// certificate is told apart.
#include <QList>
#include <QSslCertificate>
#include <QSslError>

// The system's trust store and the certificates of the user's "Root" store folder.
QList<QSslCertificate> confiancaServidores();

enum class FalhaTls { Expirado, AindaNaoValido, EmitenteDesconhecido, OutroNome, AutoAssinado, Outra };

struct ResultadoTls {
    QList<FalhaTls> falhas;  // empty when the handshake failed for another reason than the certificate
    QString detalhe;         // the library's own words
};

QList<FalhaTls> classificar(const QList<QSslError>& erros);
