#include "ui/icon_tray.h"

#include <QCursor>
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

void IconTray::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) return restore();
    if (reason != QSystemTrayIcon::Context) return;
    form_.activateWindow();
    emit menuRequested(QCursor::pos());
}

void makeTopMost(QWidget* window) { window->setWindowFlag(Qt::WindowStaysOnTopHint, true); }

void makeNotTopMost(QWidget* window) { window->setWindowFlag(Qt::WindowStaysOnTopHint, false); }
