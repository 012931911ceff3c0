/*
 * Builds the trust list for upstream servers from the system's CA certificates plus the user's
 * Root store, and sorts Qt's certificate errors into the relay's few kinds of refusal.
 */
#include "platform/tls_check.h"

#include <QSslConfiguration>

#include "platform/certificate_component.h"
#include "platform/run_error.h"

QList<QSslCertificate> confiancaServidores() {
    // The system's store is parsed once per run: it is large, and it changes with updates only.
    static const QList<QSslCertificate> sistema = QSslConfiguration::systemCaCertificates();
    // The cached system list is copied, so the Root store is read again on each call and changes
    // to it show at once.
    QList<QSslCertificate> out = sistema;
    try {
        CertificateComponent lojas;
        for (const Certificado& c : lojas.store(QStringLiteral("Root")))
            out += QSslCertificate(c.der, QSsl::Der);
    } catch (const RunError&) {
        // An unreadable store adds nothing; the system's roots still apply.
    }
    return out;
}

namespace {
FalhaTls falha(QSslError::SslError e) {
    switch (e) {
    case QSslError::CertificateExpired: return FalhaTls::Expirado;
    case QSslError::CertificateNotYetValid: return FalhaTls::AindaNaoValido;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted: return FalhaTls::EmitenteDesconhecido;
    case QSslError::HostNameMismatch: return FalhaTls::OutroNome;
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain: return FalhaTls::AutoAssinado;
    default: return FalhaTls::Outra;
    }
}
}  // namespace

QList<FalhaTls> classificar(const QList<QSslError>& erros) {
    QList<FalhaTls> out;
    for (const QSslError& e : erros)
        if (!out.contains(falha(e.error()))) out += falha(e.error());
    return out;
}
