// zarp-config: the assistant that points a mail account at the relay.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QMessageBox>

#include <cstdio>

#include "config/command_line.h"
#include "config/config_window.h"
#include "config/linux_redirect.h"
#include "platform/tool_output.h"
#include "config/registo_config.h"

namespace {
// Pictures of the three steps for the documentation, with two sample accounts.
int fotografar(ConfigWindow& w, const QString& pasta) {
    // The mkpath result is not checked; a folder that cannot be made shows up as failed saves.
    QDir().mkpath(pasta);
    // Shows the window and pumps events for 300 ms so it is laid out and painted before the grab;
    // returns 0 when the picture was saved and 1 when not.
    auto guardar = [&w](const QString& f) {
        w.show();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return w.grab().save(f) ? 0 : 1;
    };
    // Every client option is enabled and the first one chosen, whatever clients this machine has.
    for (QRadioButton* o : w.opLinux) o->setEnabled(true);  // as on a machine that has them all
    w.opLinux[0]->setChecked(true);
    int falhas = guardar(pasta + QStringLiteral("/assistente-cliente.png"));
    const QString prefs = QStringLiteral("/home/ana/.thunderbird/abcd1234.default-release/prefs.js");
    // Two made-up accounts fill the account step; their keys follow the file:section form of the
    // real ones.
    w.contas = {{QStringLiteral("Ana Silva <ana@casa.pt>"), QStringLiteral("ana@casa.pt"), QStringLiteral("smtp.casa.pt"), 587,
                 prefs + QStringLiteral(":smtp1"), QStringLiteral("STARTTLS")},
                {QStringLiteral("Empresa"), QStringLiteral("ana@empresa.pt"), QStringLiteral("smtp.empresa.pt"), 465,
                 prefs + QStringLiteral(":smtp2"), QStringLiteral("SSL/TLS")}};
    for (const ContaCorreio& c : w.contas) w.lstUtilizadores->addItem(c.nome);
    w.lstUtilizadores->setCurrentRow(0);
    // Steps are switched by hiding and showing their frames, with the buttons set to match each
    // step.
    w.fraCliente->hide();
    w.fraUtilizador->show();
    w.cmdAnterior->setEnabled(true);
    falhas += guardar(pasta + QStringLiteral("/assistente-conta.png"));
    w.fraUtilizador->hide();
    w.fraFim->show();
    w.cmdSeguinte->setText(QStringLiteral("&Sair"));
    w.cmdAnterior->setEnabled(false);
    w.cmdCancelar->setEnabled(false);
    // The exit status is the number of pictures that could not be saved, from 0 to 3.
    return falhas + guardar(pasta + QStringLiteral("/assistente-fim.png"));
}

constexpr char kUsage[] =
    "usage: zarp-config                          the assistant's window\n"
    "       zarp-config --listar                 every account on this machine, tab-separated\n"
    "       zarp-config --redireccionar CHAVE    points that account at the relay\n"
    "       zarp-config --repor [CHAVE]          puts that account back, or every redirected one\n"
    "       zarp-config --screenshots DIR        pictures of its steps, for the documentation\n"
    "       zarp-config --help | --version\n";

// The commands without a window (the arguments were checked). The key is taken as given:
// Qt may take words that look like its own options out of its argument list.
int semJanela(const QString& palavra, const QString& chave) {
    // Any word other than the two checked here is --repor, the only other windowless option main
    // lets through.
    if (palavra == QLatin1String("--listar")) return report(listar());
    if (palavra == QLatin1String("--redireccionar")) return report(redireccionarChave(chave));
    return report(reporChave(chave));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        const QString palavra = QString::fromLocal8Bit(argv[1]);
        if (const auto fim = ajudaOuVersao(palavra, "zarp-config", kUsage)) return *fim;
        // Accepted forms are --listar or --repor alone, and --screenshots, --repor or
        // --redireccionar with one argument; anything else, --listar with a key included, is a
        // usage error.
        const bool conhecida = (argc == 2 && (palavra == QLatin1String("--repor") || palavra == QLatin1String("--listar"))) ||
                               (argc == 3 && (palavra == QLatin1String("--screenshots") || palavra == QLatin1String("--repor") ||
                                              palavra == QLatin1String("--redireccionar")));
        if (!conhecida) return usage(QStringLiteral("unknown option ") + palavra, kUsage);
        const QString chave = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
        // An empty key (an unset variable in a script) must not read as "every account".
        if (argc == 3 && chave.isEmpty()) return usage(palavra + QStringLiteral(" needs a key"), kUsage);
        // Windowless commands need no GUI, so a QCoreApplication is enough and the window is never
        // built.
        if (palavra != QLatin1String("--screenshots")) {
            QCoreApplication app(argc, argv);
            return semJanela(palavra, chave);
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARP Config"));
    ConfigWindow w;
    const QStringList args = QCoreApplication::arguments();
    // Only reached with --screenshots and its folder; the pictures are taken without entering the
    // event loop.
    if (args.size() == 3 && args[1] == QStringLiteral("--screenshots")) return fotografar(w, args[2]);
    // Alerts raised by the configuration code become message boxes over the window.
    cfg::setAlerta([&w](const QString& texto) { QMessageBox::information(&w, QStringLiteral("ZARP Plug-in"), texto); });
    w.show();
    return QApplication::exec();
}
