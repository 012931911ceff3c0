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
#include "ui/menu_actions.h"
#include "ui/qt_interface.h"
#include "ui/screenshots.h"

namespace {
struct Options {
    std::optional<quint16> port;  // "Porta Local" when not given
    bool unattended = false;
    QString screenshots;  // a folder: draw the windows into it and end
};

bool parse(const QApplication& app, Options& o) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("ZARP Plug-in: local SMTP relay"));
    p.addHelpOption();
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Listen on this port instead of \"Porta Local\" (25)."),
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
    ligarAccoes(window, engine, certs, ui, trace);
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
