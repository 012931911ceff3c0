#pragma once
// What the certificates will make fail before a message fails: a qualifying certificate that
// expires soon, and a stored choice that no longer qualifies.
#include <QStringList>

#include "certs/certificador.h"
#include "settings/settings_record.h"

inline constexpr int kDiasAviso = 30;

struct AvisosCertificados {
    QStringList faltas;         // one line each, for the tray's tooltip and the trace
    bool qualificado = false;   // a certificate qualifies: the service's proxy is worth checking
};

// Reads "My" as discovery does, at Clock::now(); throws RunError when a store cannot be read.
AvisosCertificados avisosCertificados(CertificateComponent& certs, const Configuracao& c);
// Why a certificate does not qualify, for the user.
QString motivoRecusa(Recusa r);
