/*
 * Decides whether a certificate of the user's "My" store may sign for the service. recusa checks
 * time validity, the digital signature flag, the EKU list and the sender's address, and only then
 * walks the chain. confianca walks it by looking for the issuers that really signed the
 * certificate in "Ca", then "Root", recursing until one is in the trusted issuer table.
 * certificadosQualificados applies recusa to every certificate of "My". GetCertificados wraps it,
 * showing a RunError to the user instead of throwing.
 */
#include "certs/certificador.h"

#include "certs/issuer_table.h"
#include "platform/clock.h"
#include "platform/run_error.h"
#include "platform/x509_fields.h"

namespace {
// Depth 0 is the checked certificate itself.
constexpr int kMaxNiveis = 8;  // a loop of certificates naming each other ends here

enum class Confianca { Sim, Nao, EmissorAusente };

bool naTabela(const Certificado& c) {
    for (const EmissorConfiavel& e : tabelaEmissores())
        if (!e.thumbprint.isEmpty() && e.thumbprint.compare(c.thumbprint, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The certificates of a store named after the issuer that really signed c.
QList<Certificado> emissores(CertificateComponent& certs, const QString& loja, const Certificado& c) {
    QList<Certificado> out;
    for (const Certificado& i : certs.findBySubject(loja, c.issuerName, true))
        if (emitidoPor(c, i)) out.append(i);
    return out;
}

Confianca confianca(CertificateComponent& certs, const Certificado& c, int nivel) {
    if (naTabela(c)) return Confianca::Sim;
    // A self-signed certificate not in the table ends its path untrusted, without a search for
    // issuers.
    if (c.subjectName == c.issuerName || nivel >= kMaxNiveis) return Confianca::Nao;
    QList<Certificado> candidatos = emissores(certs, QStringLiteral("Ca"), c);
    // Root is searched only when Ca holds no issuer of c.
    if (candidatos.isEmpty()) candidatos = emissores(certs, QStringLiteral("Root"), c);
    if (candidatos.isEmpty()) return Confianca::EmissorAusente;
    Confianca pior = Confianca::Nao;
    for (const Certificado& i : candidatos) {
        const Confianca r = confianca(certs, i, nivel + 1);
        // The first trusted path wins; otherwise a missing issuer on any path outranks a merely
        // untrusted one. Example: user certificate, inter in Ca, then root in Root whose
        // thumbprint is in the table gives Sim at depth 2.
        if (r == Confianca::Sim) return r;
        if (r == Confianca::EmissorAusente) pior = r;
    }
    return pior;
}
}  // namespace

bool Confiavel(CertificateComponent& certs, const Certificado& c) {
    return confianca(certs, c, 0) == Confianca::Sim;
}

bool temEku(const QString& listaEku, const QString& oid) {
    for (const QString& item : listaEku.split(QLatin1Char(';')))
        if (item.trimmed() == oid.trimmed()) return true;
    return false;
}

Recusa recusa(CertificateComponent& certs, const Certificado& c, const QString& remetente, const QString& listaEku) {
    if (!timeValid(c, Clock::now())) return Recusa::Expirado;
    if (!c.digitalSignature) return Recusa::SemAssinaturaDigital;
    // An empty list skips the check; otherwise at least one of the certificate's EKUs must be in
    // it.
    if (!listaEku.isEmpty() &&
        std::none_of(c.ekus.begin(), c.ekus.end(), [&](const QString& e) { return temEku(listaEku, e); }))
        return Recusa::ForaDaListaEku;
    // The address comparison ignores case.
    if (!remetente.isEmpty() && c.subjectEmail.toLower() != remetente.toLower()) return Recusa::OutroEndereco;
    // The chain walk comes after the cheaper checks; Nao falls to the default,
    // EmissorNaoConfiavel.
    switch (confianca(certs, c, 0)) {
    case Confianca::Sim: return Recusa::Nenhuma;
    case Confianca::EmissorAusente: return Recusa::EmissorNaoEncontrado;
    default: return Recusa::EmissorNaoConfiavel;
    }
}

QList<Certificado> certificadosQualificados(CertificateComponent& certs, const QString& remetente,
                                            const QString& listaEku) {
    QList<Certificado> out;
    for (const Certificado& c : certs.store(QStringLiteral("My")))
        if (recusa(certs, c, remetente, listaEku) == Recusa::Nenhuma) out.append(c);
    return out;
}

std::optional<QList<Certificado>> GetCertificados(CertificateComponent& certs, UserInterface& ui,
                                                  const QString& remetente, const QString& listaEku, RunError* erro) {
    try {
        return certificadosQualificados(certs, remetente, listaEku);
    } catch (const RunError& e) {
        if (erro) *erro = e;
        ui.messageBox({kTitulo,
                       QStringLiteral("Metodo GetCertificados\r\nErro ") + QString::number(e.number) +
                           QStringLiteral("\r\n") + e.description,
                       Icone::Exclamacao, true});
        return std::nullopt;
    }
}

// A store failure gives nullopt, the same as no match; the serial must match exactly, case
// included.
std::optional<Certificado> procurarCertificado(CertificateComponent& certs, const QString& nome, const QString& serie) {
    try {
        for (const Certificado& c : certs.findBySubject(QStringLiteral("My"), nome, true))
            if (c.serialNumber == serie) return c;
    } catch (const RunError&) {
    }
    return std::nullopt;
}
