// zarp-config: the assistant that points a mail account at the relay.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QMessageBox>

#include "config/config_window.h"
#include "config/registo_config.h"

namespace {
// Pictures of the three steps for the documentation, with two sample accounts.
int fotografar(ConfigWindow& w, const QString& pasta) {
    QDir().mkpath(pasta);
    auto guardar = [&w](const QString& f) {
        w.show();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return w.grab().save(f) ? 0 : 1;
    };
    w.opCliente[1]->setChecked(true);
    int falhas = guardar(pasta + QStringLiteral("/assistente-cliente.png"));
    w.contas = {{QStringLiteral("Casa"), QStringLiteral("ana@casa.pt"), QStringLiteral("smtp.casa.pt"), 587,
                 QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001")},
                {QStringLiteral("Trabalho"), QStringLiteral("ana@empresa.pt"), QStringLiteral("smtp.empresa.pt"), 25,
                 QStringLiteral("Software\\Microsoft\\Internet Account Manager\\Accounts\\00000002")}};
    for (const ContaCorreio& c : w.contas) w.lstUtilizadores->addItem(c.nome);
    w.lstUtilizadores->setCurrentRow(0);
    w.fraCliente->hide();
    w.fraUtilizador->show();
    w.cmdAnterior->setEnabled(true);
    falhas += guardar(pasta + QStringLiteral("/assistente-conta.png"));
    w.fraUtilizador->hide();
    w.fraFim->show();
    w.cmdSeguinte->setText(QStringLiteral("&Sair"));
    w.cmdAnterior->setEnabled(false);
    w.cmdCancelar->setEnabled(false);
    return falhas + guardar(pasta + QStringLiteral("/assistente-fim.png"));
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARP Config"));
    ConfigWindow w;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--screenshots")) return fotografar(w, args[2]);
    cfg::setAlerta([&w](const QString& texto) { QMessageBox::information(&w, QStringLiteral("ZARP Plug-in"), texto); });
    w.show();
    return QApplication::exec();
}
