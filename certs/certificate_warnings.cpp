/*
 * Builds the certificate warnings for the record: whether any certificate of "My" qualifies, which
 * qualifying ones expire within kDiasAviso days, and whether the chosen certificate, found by
 * serial, is gone or no longer qualifies. motivoRecusa gives each Recusa the Portuguese text used
 * in those messages.
 */
#include "certs/certificate_warnings.h"

#include "platform/clock.h"

namespace {
// Whole days left, rounded up, so a certificate that ends tomorrow morning has 1.
qint64 diasAte(const QDateTime& agora, const QDateTime& fim) {
    const qint64 s = agora.secsTo(fim);
    // Rounds up: 1 second gives 1, exactly 86400 gives 1, 86401 gives 2; an end passed less than a
    // day ago gives 0.
    return (s + 86399) / 86400;
}

QString escolhaPerdida(CertificateComponent& certs, const Configuracao& c) {
    for (const Certificado& cert : certs.store(QStringLiteral("My"))) {
        // Serials compare ignoring case here.
        if (cert.serialNumber.compare(c.serieCertificado, Qt::CaseInsensitive) != 0) continue;
        // No sender filter, only the configured EKU list; the first certificate with the serial
        // decides.
        const Recusa r = recusa(certs, cert, {}, c.eku);
        if (r == Recusa::Nenhuma) return {};
        return QStringLiteral("O certificado escolhido (%1) já não serve: %2").arg(c.nomeCertificado, motivoRecusa(r));
    }
    return QStringLiteral("O certificado escolhido (%1) já não existe").arg(c.nomeCertificado);
}
}  // namespace

QString motivoRecusa(Recusa r) {
    switch (r) {
    case Recusa::Nenhuma: return {};
    case Recusa::Expirado: return QStringLiteral("expirou ou ainda não é válido");
    case Recusa::SemAssinaturaDigital: return QStringLiteral("não permite assinatura digital");
    case Recusa::ForaDaListaEku: return QStringLiteral("nenhuma das suas utilizações está na lista EKU");
    case Recusa::OutroEndereco: return QStringLiteral("pertence a outro endereço");
    case Recusa::EmissorNaoConfiavel: return QStringLiteral("o emissor não é de confiança");
    case Recusa::EmissorNaoEncontrado: return QStringLiteral("o emissor não está em Ca nem em Root");
    }
    // Reached only for a value outside the enum.
    return {};
}

AvisosCertificados avisosCertificados(CertificateComponent& certs, const Configuracao& c) {
    AvisosCertificados a;
    const QDateTime agora = Clock::now();
    // A RunError from the store is not caught here and leaves this function.
    for (const Certificado& cert : certificadosQualificados(certs, {}, c.eku)) {
        a.qualificado = true;
        const qint64 dias = diasAte(agora, cert.validTo);
        // Only qualifying certificates are counted, so already expired ones are not listed; "dia"
        // is used for exactly 1.
        if (dias <= kDiasAviso)
            a.faltas << QStringLiteral("Certificado de %1 expira dentro de %2 %3")
                            .arg(cert.subjectName).arg(dias).arg(dias == 1 ? QStringLiteral("dia") : QStringLiteral("dias"));
    }
    // The chosen certificate is checked only when a serial is stored.
    if (!c.serieCertificado.isEmpty()) {
        const QString perdida = escolhaPerdida(certs, c);
        if (!perdida.isEmpty()) a.faltas << perdida;
    }
    return a;
}
