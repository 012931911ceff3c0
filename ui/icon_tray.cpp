#include "ui/icon_tray.h"

#include <QWidget>

#include "ui/dialog_flag.h"

IconTray::IconTray(QWidget& form) : form_(form) {
    connect(&icon_, &QSystemTrayIcon::activated, this, &IconTray::activated);
}

bool IconTray::disponivel() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void IconTray::addIcon(const QIcon& icon, const QString& tip) {
    modifyIcon(icon, tip);
    if (!disponivel()) return;
    icon_.show();
    form_.hide();
}

void IconTray::modifyIcon(const QIcon& icon, const QString& tip) {
    icon_.setIcon(icon);
    icon_.setToolTip(tip);
}

void IconTray::deleteIcon() { icon_.hide(); }

void IconTray::restore() {
    if (dialogoAberto()) return;
    deleteIcon();
    form_.showNormal();
    form_.raise();
    form_.activateWindow();
}

// Panels that speak to tray icons over D-Bus know no double click: a click restores too.
// The right button's menu is the panel's own drawing of the menu given to the icon.
void IconTray::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) restore();
}

void makeTopMost(QWidget* window) { window->setWindowFlag(Qt::WindowStaysOnTopHint, true); }

void makeNotTopMost(QWidget* window) { window->setWindowFlag(Qt::WindowStaysOnTopHint, false); }
