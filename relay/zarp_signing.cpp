#include "relay/zarp_signing.h"

#include "envelope/assinar.h"
#include "relay/log_writer.h"

RelayEngine::Assinar assinaturaZarp(CertificateComponent& certs, UserInterface& ui) {
    return [&certs, &ui](QByteArray texto, const Mensagem& m) {
        const ServicosAssinatura s{certs, ui, [](const QString& t, const QString& nome) { escreveFicheiro(t, nome); }};
        const QByteArray remetente = m.remetente;  // kept: a window of the signing may let the session end
        const QByteArray lista = m.listaDestinatarios;
        return criarAssinatura(std::move(texto), remetente, lista, s);
    };
}
