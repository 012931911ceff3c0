#pragma once
// Start and end of the relay program.
#include <QLockFile>
#include <functional>
#include <memory>
#include <optional>

#include "platform/certificate_component.h"
#include "relay/relay_engine.h"

// The per-user instance lock; null when another instance holds it.
std::unique_ptr<QLockFile> tomarInstancia();

// True when the relay may use the SMTP port: no local mail server holds it, or the
// user agreed to stop it. Only port 25 is probed.
bool verificaIIS(quint16 port, UserInterface& ui);

// Writes "Estado" from the record.
void actualizaEstado(const Configuracao& c);

// The start-up sequence; 0 when the relay listens, otherwise the exit status. Without a port
// the relay listens on "Porta Local". poeIcone puts the tray icon up, once the port is free
// and before the issuer table and the settings load, so their boxes have it in the tray.
int Form_Load(RelayEngine& engine, UserInterface& ui, CertificateComponent& certs, std::optional<quint16> port,
              const std::function<void()>& poeIcone = {});

// "Endereco SMTP" is still the built-in placeholder, or empty: nothing can be sent plainly yet.
bool servidorPorConfigurar(const Configuracao& c);
inline const QString kSemServidor = QStringLiteral("O servidor SMTP ainda não está configurado.");

// The orderly end: listener closed, state refreshed, "Utiliza" = "Nao".
void terminar(RelayEngine& engine);
