#pragma once
// What the user sees of the checks: a trace banner for each new fault, the tray's tooltip and
// third picture while any stands, the first fault once in the notice, and a box for
// "Verificar agora". And the first run without a server.
#include "relay/trace.h"
#include "relay/user_interface.h"
#include "ui/health_checks.h"
#include "ui/main_window.h"

void ligarVerificacoes(Verificacoes& v, MainWindow& window, UserInterface& ui, Trace& trace);

// With no server set: the banner and, when the user is there to answer, the question that
// opens zarp-config (when it is installed beside the relay) or the settings dialog.
void primeiraExecucao(MainWindow& window, UserInterface& ui, Trace& trace, bool perguntar);
