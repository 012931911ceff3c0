/*
 * Builds the main window around a read-only view of the trace, with buttons for the menu, the
 * tray, a restart and help. It keeps the caption, window icon, tray icon, tooltip and the menu's
 * toggle in step with the stored state and any faults the checks found. Trace changes only arm a
 * single-shot timer, and its timeout copies the whole trace into the view. Closing and minimising
 * both end in paraTabuleiro, which hides the window into the tray when one exists.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "relay/startup.h"
#include "relay/trace.h"
#include "settings/settings_record.h"
#include "ui/help.h"
#include "ui/state_icon.h"

MainWindow::MainWindow(Trace& trace, QWidget* parent)
    : QMainWindow(parent), cmdMenu(new QPushButton(QStringLiteral("Men&u"))),
      cmdMinimizar(new QPushButton(iconeEstado(true), QStringLiteral("&Minimizar"))),
      cmdLimpar(new QPushButton(iconeEstado(false), QStringLiteral("&Reiniciar"))),
      cmdAjuda(new QPushButton(QStringLiteral("?"))), trace_(trace), txtOut_(new QPlainTextEdit),
      refresh_(new QTimer(this)), tray_(*this) {
    // The menu is built with only the restore action filled in.
    AccoesMenu accoes;
    accoes.abrir = [this] { tray_.restore(); };
    menu_ = new TrayMenu(std::move(accoes), this);
    txtOut_->setObjectName(QStringLiteral("txtOut"));
    txtOut_->setReadOnly(true);
    cmdAjuda->setToolTip(QStringLiteral("Ajuda"));
    auto* botoes = new QHBoxLayout;
    for (QPushButton* b : {cmdMenu, cmdMinimizar, cmdLimpar}) botoes->addWidget(b);
    botoes->addStretch();
    botoes->addWidget(cmdAjuda);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(botoes);
    layout->addWidget(txtOut_);
    setCentralWidget(central);
    resize(560, 400);
    connect(cmdMenu, &QPushButton::clicked, this, [this] { menu_->popup(cmdMenu->mapToGlobal(cmdMenu->rect().bottomRight())); });
    connect(cmdMinimizar, &QPushButton::clicked, this, &MainWindow::paraTabuleiro);
    connect(cmdLimpar, &QPushButton::clicked, this, &MainWindow::reiniciar);
    connect(cmdAjuda, &QPushButton::clicked, this, [] { abrirAjuda(); });
    // The same menu object serves as the Menu button's popup and as the tray icon's right-button
    // menu.
    tray_.icon().setContextMenu(menu_);
    // Laying out the whole text on every protocol line would cost more than relaying it.
    refresh_->setSingleShot(true);
    refresh_->setInterval(100);
    connect(refresh_, &QTimer::timeout, this, &MainWindow::txtOut_Change);
    // Only the first change after a redraw starts the timer, so any burst of lines within 100 ms
    // costs one redraw.
    connect(&trace_, &Trace::changed, refresh_, [this] {
        if (!refresh_->isActive()) refresh_->start();
    });
    txtOut_Change();
    mostrarEstado();  // the store is written once the settings are loaded, not before
}

// Shows the newest lines.
void MainWindow::txtOut_Change() {
    QString shown = trace_.text();
    // CR LF pairs become a single LF before display.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtOut_->setPlainText(shown);
    // Each redraw scrolls to the bottom, so any earlier scroll position is lost.
    txtOut_->verticalScrollBar()->setValue(txtOut_->verticalScrollBar()->maximum());
}

void MainWindow::mostrarEstado() {
    const bool activo = configuracao().estadoActivo;
    setWindowTitle(activo ? QStringLiteral("ZARP Plug-in [Activo]") : QStringLiteral("ZARP Plug-in [Inactivo]"));
    setWindowIcon(iconeEstado(activo));
    tray_.modifyIcon(iconeTabuleiro(), dicaTabuleiro());
    menu_->setEstado(activo);
}

void MainWindow::setAvisos(const QStringList& faltas) {
    avisos_ = faltas;
    tray_.modifyIcon(iconeTabuleiro(), dicaTabuleiro());
}

// A standing fault overrides the state icon. With no fault, the tray mirrors the window icon, so
// mostrarEstado sets the window icon before it updates the tray.
QIcon MainWindow::iconeTabuleiro() const { return avisos_.isEmpty() ? windowIcon() : iconeAviso(); }

QString MainWindow::dicaTabuleiro() const {
    // For example, title "ZARP Plug-in [Activo]" with faults {a, b} gives three lines: the title,
    // then a, then b.
    return avisos_.isEmpty() ? windowTitle() : windowTitle() + u'\n' + avisos_.join(u'\n');
}

void MainWindow::actualizaEstado() {
    // Redraws first, then passes the settings record to the free function of the same name, which
    // the leading :: selects instead of this member.
    mostrarEstado();
    ::actualizaEstado(configuracao());
}

void MainWindow::paraTabuleiro() {
    // Without a tray the window is only minimised. changeEvent then also sees no tray and does not
    // call back here, so the two never loop.
    if (!tray_.disponivel()) return showMinimized();
    tray_.addIcon(iconeTabuleiro(), dicaTabuleiro());
}

// Closing the window never ends the relay.
void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is kept: it goes to the tray or is minimised instead.
    event->ignore();
    paraTabuleiro();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The zero-delay timer lets the state change finish before addIcon hides the window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_.disponivel())
        QTimer::singleShot(0, this, &MainWindow::paraTabuleiro);
}
