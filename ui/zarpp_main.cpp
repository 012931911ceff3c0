// zarpp: wires the relay engine to its window and starts it.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "platform/instance_channel.h"
#include "platform/termination.h"
#include "relay/startup.h"
#include "relay/unattended_interface.h"
#include "relay/zarp_signing.h"
#include "settings/registo.h"
#include "ui/main_window.h"
#include "ui/certificate_chooser.h"
#include "ui/contacts_dialog.h"
#include "ui/qt_interface.h"
#include "ui/settings_dialog.h"
#include "update/version_check.h"
#include "ui/screenshots.h"

namespace {
struct Options {
    quint16 port = 25;
    bool unattended = false;
    QString screenshots;  // a folder: draw the windows into it and end
};

bool parse(const QApplication& app, Options& o) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("ZARP Plug-in: local SMTP relay"));
    p.addHelpOption();
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Listen on this port instead of 25."),
                            QStringLiteral("N"));
    QCommandLineOption unattended(QStringLiteral("unattended"),
                                  QStringLiteral("Answer every box and question with its default, on stderr."));
    QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                   QStringLiteral("Save pictures of the windows into the folder and end."),
                                   QStringLiteral("FOLDER"));
    p.addOption(port);
    p.addOption(unattended);
    p.addOption(screenshots);
    p.process(app);
    o.screenshots = p.value(screenshots);
    if (p.isSet(port)) {
        bool ok = false;
        const uint n = p.value(port).toUInt(&ok);
        if (!ok || n == 0 || n > 65535) {
            std::fprintf(stderr, "zarpp: --port takes a number from 1 to 65535\n");
            return false;
        }
        o.port = static_cast<quint16>(n);
    }
    o.unattended = p.isSet(unattended) || QGuiApplication::platformName() == QStringLiteral("offscreen");
    return true;
}
// The window's buttons and menu act on the engine.
void wire(MainWindow& window, RelayEngine& engine, CertificateComponent& certs, UserInterface& ui, Trace& trace) {
    QObject::connect(&window, &MainWindow::reiniciar, &engine, [&engine] { engine.cmdLimpar_Click(); });
    AccoesMenu a;
    a.aEnviar = [&engine] { return engine.sessao().aEnviar; };
    a.abrir = [&window] { window.tray().restore(); };
    a.alternarEstado = [&window] {
        configuracao().estadoActivo = !configuracao().estadoActivo;
        window.actualizaEstado();
    };
    // The download dialog is the next step of the update; until it exists a newer version is only announced.
    a.actualizar = [&ui, &trace] {
        verificaVersao(
            ui,
            [&ui] {
                ui.messageBox({kTitulo, QStringLiteral("Existe uma versão mais recente do ZARP Plug-in.\r\n"
                                                       "A sua descarga automática ainda não está disponível nesta versão."),
                               Icone::Informacao});
            },
            [&trace](const QString& nota) { trace.append(nota); });
    };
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
    a.sair = [&engine, &window] {
        terminar(engine);
        window.tray().deleteIcon();
        QCoreApplication::exit(0);
    };
    window.menu().setAccoes(std::move(a));
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARP Plug-in"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
        .arg(ZARP_VERSION_MAJOR).arg(ZARP_VERSION_MINOR).arg(ZARP_VERSION_REVISION));
    QApplication::setQuitOnLastWindowClosed(false);
    Options o;
    if (!parse(app, o)) return 2;

    if (!o.screenshots.isEmpty()) {
        Trace trace;
        MainWindow window(trace);
        return fotografar(window, trace, o.screenshots);
    }

    const auto instance = tomarInstancia();
    if (!instance) {
        // Another relay runs for this user: it comes forward instead.
        if (!pedirParaMostrar()) std::fprintf(stderr, "zarpp: another relay is starting for this user\n");
        return 0;
    }
    CanalInstancia canal;
    canal.escutar();

    Trace trace;
    MainWindow window(trace);
    QtInterface windows(&window);
    UnattendedInterface unattended;
    UserInterface& ui = o.unattended ? static_cast<UserInterface&>(unattended) : windows;
    setRegistoAlert([&ui](const QString& text) { ui.messageBox({kTitulo, text, Icone::Informacao}); });

    SocketArray soc;
    RelayEngine engine(soc, ui, trace);
    CertificateComponent certs;
    windows.setCertificados(&certs);
    wire(window, engine, certs, ui, trace);
    certs.setNotice([&trace](const QString& note) { trace.append(kCrLf + note); });
    engine.setAssinar(assinaturaZarp(certs, ui));
    QObject::connect(&canal, &CanalInstancia::mostrarPedido, &window, [&window] { window.tray().restore(); });
    if (const int status = Form_Load(engine, ui, certs, o.port)) return status;
    window.actualizaEstado();
    if (window.tray().disponivel()) window.paraTabuleiro();
    else window.show();  // without a tray the window stays in view

    Termination termination;
    QObject::connect(&termination, &Termination::requested, &app, [&engine] {
        terminar(engine);
        QCoreApplication::exit(0);
    });
    QObject::connect(&engine, &RelayEngine::endRequested, &app, [](int status) {
        QCoreApplication::exit(status);
    });
    return QApplication::exec();
}
