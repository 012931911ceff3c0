#include "relay/zarp_signing.h"

#include "envelope/assinar.h"
#include "relay/log_writer.h"

RelayEngine::Assinar assinaturaZarp(CertificateComponent& certs, UserInterface& ui) {
    return [&certs, &ui](const QByteArray& texto, const Mensagem& m) {
        const ServicosAssinatura s{certs, ui, [](const QString& t, const QString& nome) { escreveFicheiro(t, nome); }};
        return criarAssinatura(texto, m.remetente, m.listaDestinatarios, s);
    };
}
