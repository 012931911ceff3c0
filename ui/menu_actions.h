#pragma once
// What the main window's buttons and the tray menu do to the running relay.
#include "platform/certificate_component.h"
#include "relay/relay_engine.h"
#include "ui/main_window.h"

void ligarAccoes(MainWindow& window, RelayEngine& engine, CertificateComponent& certs, UserInterface& ui, Trace& trace);

// The update's last step: the updater starts and the relay ends as "&Sair" ends it. When the
// updater cannot start, the relay says so and goes on.
void sairParaActualizar(const QString& actualizador, RelayEngine& engine, MainWindow& window, UserInterface& ui);
