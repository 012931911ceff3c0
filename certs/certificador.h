#pragma once
// Which of the user's certificates qualify for the service: time-valid, digital
// signature, an EKU of the list, the sender's address, and a chain to a trusted issuer.
#include <QList>
#include <optional>

#include "platform/certificate_component.h"
#include "platform/run_error.h"
#include "relay/user_interface.h"

// Why a certificate does not qualify, in the order they are checked.
enum class Recusa {
    Nenhuma,
    Expirado,
    SemAssinaturaDigital,
    ForaDaListaEku,
    OutroEndereco,
    EmissorNaoConfiavel,
    EmissorNaoEncontrado,
};

// The certificate chains to a row of the trusted issuer table through "Ca" or "Root".
bool Confiavel(CertificateComponent& certs, const Certificado& c);
bool temEku(const QString& listaEku, const QString& oid);
// The first reason the certificate does not qualify; an empty sender is no filter.
Recusa recusa(CertificateComponent& certs, const Certificado& c, const QString& remetente, const QString& listaEku);

// The qualifying certificates of "My", in the store's order; throws RunError.
QList<Certificado> certificadosQualificados(CertificateComponent& certs, const QString& remetente,
                                            const QString& listaEku);
// The same, with a failure shown to the user; nullopt then, and the error in erro when given.
std::optional<QList<Certificado>> GetCertificados(CertificateComponent& certs, UserInterface& ui,
                                                  const QString& remetente, const QString& listaEku,
                                                  RunError* erro = nullptr);
// A time-valid certificate of "My" whose subject holds the name and whose serial is the stored one.
std::optional<Certificado> procurarCertificado(CertificateComponent& certs, const QString& nome, const QString& serie);
