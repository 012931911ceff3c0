// zarpp: wires the relay engine to its window and starts it.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "platform/instance_channel.h"
#include "platform/privileged_port.h"
#include "platform/termination.h"
#include "platform/tool_output.h"
#include "relay/startup.h"
#include "relay/unattended_interface.h"
#include "relay/zarp_signing.h"
#include "settings/registo.h"
#include "settings/settings_record.h"
#include "ui/autostart.h"
#include "ui/health_report.h"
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

constexpr char kUsage[] =
    "usage: zarpp [--port N] [--unattended]\n"
    "       zarpp --autostart on|off\n"
    "       zarpp --screenshots FOLDER\n"
    "       zarpp --help | --version\n"
    "  --port N              listen on 127.0.0.1 port N instead of \"Porta Local\" (25)\n"
    "  --unattended          answer every box and question with its default, on standard error\n"
    "  --autostart on|off    start, or no longer start, the relay with the desktop session\n"
    "  --screenshots FOLDER  save pictures of the windows into FOLDER and end\n";

// --autostart on|off: the session's autostart entry for this very program, then the end.
int arranque(const QString& valor) {
    if (valor != QLatin1String("on") && valor != QLatin1String("off")) return usage(QStringLiteral("--autostart takes on or off"), kUsage);
    const QString erro = definirArranque(valor == QLatin1String("on"), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    if (erro.isEmpty()) return 0;
    put(QStringLiteral("zarpp: ") + erro + QLatin1Char('\n'), stderr);
    return 1;
}

// The command line, read before anything starts; an exit status when the program ends here.
std::optional<int> parse(const QStringList& args, Options& o) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (const auto fim = ajudaOuVersao(a, "zarpp", kUsage)) return fim;
        if (a == QLatin1String("--unattended")) {
            o.unattended = true;
        } else if (a == QLatin1String("--autostart")) {
            return arranque(args.value(i + 1));
        } else if ((a == QLatin1String("--port") || a == QLatin1String("--screenshots")) && i + 1 < args.size()) {
            const QString v = args[++i];
            if (a == QLatin1String("--screenshots")) {
                o.screenshots = v;
                continue;
            }
            bool ok = false;
            const uint n = v.toUInt(&ok);
            if (!ok || n == 0 || n > 65535) return usage(QStringLiteral("--port takes a number from 1 to 65535"), kUsage);
            o.port = static_cast<quint16>(n);
        } else {
            return usage(QStringLiteral("unknown option ") + a, kUsage);
        }
    }
    return std::nullopt;
}

// The installed relay may bind a low port through its file capability: that port is taken
// now, before Qt and the desktop load any plugin the environment names, and then the process
// keeps no capability at all.
void largarPrivilegio(const Options& o) {
    if (!temCapacidades()) return;
    quint16 port = o.port.value_or(0);
    if (!o.port) {
        try {
            port = lerPortaLocal();
        } catch (const RunError&) {
        }  // start-up reports a bad stored port
    }
    if (port > 0 && port < 1024) reservarPorta(port);
    largarCapacidades();
}
}  // namespace

int main(int argc, char** argv) {
    Options o;
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (const auto fim = parse(args, o)) return *fim;
    largarPrivilegio(o);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARP Plug-in"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
        .arg(ZARP_VERSION_MAJOR).arg(ZARP_VERSION_MINOR).arg(ZARP_VERSION_REVISION));
    QApplication::setQuitOnLastWindowClosed(false);
    o.unattended = o.unattended || QGuiApplication::platformName() == QStringLiteral("offscreen");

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
    Verificacoes verificacoes(certs, [&engine] { return engine.sessao().aEnviar || engine.sessao().indiceServidor != 0; });
    ligarVerificacoes(verificacoes, window, ui, trace);
    certs.setNotice([&trace](const QString& note) { trace.append(kCrLf + note); });
    engine.setAssinar(assinaturaZarp(certs, ui));
    QObject::connect(&canal, &CanalInstancia::mostrarPedido, &window, [&window] { window.tray().restore(); });
    const auto poeIcone = [&window] {
        if (window.tray().disponivel()) window.paraTabuleiro();
        else window.show();  // without a tray the window stays in view
    };
    if (const int status = Form_Load(engine, ui, certs, o.port, poeIcone)) return status;
    window.actualizaEstado();
    QTimer::singleShot(0, &window, [&window, &ui, &trace, &o] { primeiraExecucao(window, ui, trace, !o.unattended); });
    verificacoes.iniciar();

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
