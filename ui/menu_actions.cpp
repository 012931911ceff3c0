/*
 * Wires the main window's restart signal and each tray menu entry to the relay engine, the
 * settings and the dialogs, and handles both ways out: a plain exit and an exit into the updater.
 * The entries are lambdas that hold references, so window, engine, certs, ui and trace must
 * outlive the menu.
 */
#include "ui/menu_actions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "relay/startup.h"
#include "relay/trace.h"
#include "settings/settings_record.h"
#include "ui/certificate_chooser.h"
#include "ui/contacts_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/update_dialog.h"
#include "update/updater_start.h"
#include "update/version_check.h"

namespace {
void sair(RelayEngine& engine, MainWindow& window) {
    // The engine ends first, then the tray icon is taken down and the event loop is asked to
    // return 0.
    terminar(engine);
    window.tray().deleteIcon();
    QCoreApplication::exit(0);
}

void actualizar(RelayEngine& engine, MainWindow& window, UserInterface& ui, Trace& trace) {
    // verificaVersao gets two callbacks. One shows the download dialog and, when that dialog
    // yields an updater path, exits into it. The other appends notes to the trace.
    verificaVersao(
        ui,
        [&] {
            UpdateDialog d(ui, &window);
            d.exec();
            if (!d.actualizador().isEmpty()) sairParaActualizar(d.actualizador(), engine, window, ui);
        },
        [&trace](const QString& nota) { trace.append(nota); });
}
}  // namespace

void sairParaActualizar(const QString& actualizador, RelayEngine& engine, MainWindow& window, UserInterface& ui) {
    // A client being served meanwhile hears how its message went before the relay goes.
    while (engine.sessao().aEnviar) {
        // A fresh local loop for each 50 ms pause keeps events flowing while aEnviar is still set.
        QEventLoop espera;
        QTimer::singleShot(50, &espera, &QEventLoop::quit);
        espera.exec();
    }
    // Started before the relay ends, so a program that cannot run leaves the relay listening.
    if (!iniciarActualizador(actualizador)) {
        erroActualizacao(ui, QStringLiteral("Não foi possivel executar o programa de actualização:\r\n") + actualizador);
        return;
    }
    sair(engine, window);
}

void ligarAccoes(MainWindow& window, RelayEngine& engine, CertificateComponent& certs, UserInterface& ui, Trace& trace) {
    QObject::connect(&window, &MainWindow::reiniciar, &engine, [&engine] { engine.cmdLimpar_Click(); });
    AccoesMenu a;
    // The sending flag is read each time the menu asks, not once here.
    a.aEnviar = [&engine] { return engine.sessao().aEnviar; };
    a.abrir = [&window] { window.tray().restore(); };
    // Flips the stored state; actualizaEstado then redraws the window and stores the new state.
    a.alternarEstado = [&window] {
        configuracao().estadoActivo = !configuracao().estadoActivo;
        window.actualizaEstado();
    };
    a.actualizar = [&engine, &window, &ui, &trace] { actualizar(engine, window, ui, trace); };
    a.servidores = [&window] {
        SettingsDialog d(&window);
        d.exec();
    };
    a.certificados = [&window, &certs, &ui] {
        CertificateChooser d(certs, ui, QString(), false, &window);
        d.exec();
    };
    a.contactos = [&window] {
        ContactsDialog d(&window);
        d.exec();
    };
    a.sair = [&engine, &window] { sair(engine, window); };
    window.menu().setAccoes(std::move(a));
}
