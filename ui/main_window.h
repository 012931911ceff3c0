#pragma once
// frmZARP: the relay's main window. The trace of the current session, the menu, the
// restart button; closing or minimising it sends it to the tray.
#include <QMainWindow>
#include <QTimer>

#include "ui/icon_tray.h"
#include "ui/tray_menu.h"

class QPlainTextEdit;
class QPushButton;
class Trace;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Trace& trace, QWidget* parent = nullptr);
    QPlainTextEdit* txtOut() const { return txtOut_; }
    IconTray& tray() { return tray_; }
    TrayMenu& menu() { return *menu_; }
    // Shows and stores the state: caption, icons, the menu's toggle, "Estado".
    void actualizaEstado();
    // Into the tray, or minimised when there is no tray.
    void paraTabuleiro();
    // The faults the checks found: while any stands, the tray shows the third picture and
    // the tooltip lists them under the caption.
    void setAvisos(const QStringList& faltas);
    QIcon iconeTabuleiro() const;
    QString dicaTabuleiro() const;

    QPushButton* cmdMenu;
    QPushButton* cmdMinimizar;
    QPushButton* cmdLimpar;
    QPushButton* cmdAjuda;

signals:
    void reiniciar();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void txtOut_Change();
    void mostrarEstado();

    Trace& trace_;
    QPlainTextEdit* txtOut_;
    QTimer* refresh_;  // gathers the trace's changes into one redraw
    IconTray tray_;
    TrayMenu* menu_;
    QStringList avisos_;
};
