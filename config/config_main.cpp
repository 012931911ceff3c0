// zarp-config: the assistant that points a mail account at the relay.
#include <QApplication>
#include <QMessageBox>

#include "config/config_window.h"
#include "config/registo_config.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARP Config"));
    ConfigWindow w;
    cfg::setAlerta([&w](const QString& texto) { QMessageBox::information(&w, QStringLiteral("ZARP Plug-in"), texto); });
    w.show();
    return QApplication::exec();
}
