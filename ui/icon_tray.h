#pragma once
// The tray icon of the relay's main window, and windows kept in front. Without a system
// tray (no desktop, a desktop without one, the offscreen platform) the window stays
// shown, so the program is never out of reach.
#include <QObject>
#include <QSystemTrayIcon>

class QWidget;

class IconTray : public QObject {
    Q_OBJECT
public:
    explicit IconTray(QWidget& form);
    bool disponivel() const;
    // Puts the icon up with the tip and hides the form into it.
    void addIcon(const QIcon& icon, const QString& tip);
    // Changes icon and tip; the form is neither shown nor hidden.
    void modifyIcon(const QIcon& icon, const QString& tip);
    void deleteIcon();
    // Shows the form again, unless one of the relay's modal windows is up.
    void restore();
    QSystemTrayIcon& icon() { return icon_; }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QWidget& form_;
    QSystemTrayIcon icon_;
};

void makeTopMost(QWidget* window);
void makeNotTopMost(QWidget* window);
