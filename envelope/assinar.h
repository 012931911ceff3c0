#pragma once
// A message that goes with ZARP: checked against the envelope sender, wrapped in the
// service request envelope, signed with the user's certificate and wrapped as S/MIME.
#include <QByteArray>
#include <functional>

#include "platform/certificate_component.h"
#include "relay/user_interface.h"

struct ServicosAssinatura {
    CertificateComponent& certs;
    UserInterface& ui;
    // Saves a diagnostic text under a name (the log writer).
    std::function<void(const QString& texto, const QString& nome)> gravar;
};

// texto: the message as the client sent it, unstuffed, without its final CR LF "." CR LF.
// Returns the signed service request (unstuffed), or empty when the message must not go.
QByteArray criarAssinatura(QByteArray texto, const QByteArray& remetente, const QByteArray& listaDestinatarios,
                           const ServicosAssinatura& s);
