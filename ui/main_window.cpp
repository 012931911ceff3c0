#include "ui/main_window.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "relay/trace.h"

MainWindow::MainWindow(Trace& trace, QWidget* parent)
    : QMainWindow(parent), trace_(trace), txtOut_(new QPlainTextEdit(this)), refresh_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("ZARP Plug-in"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    txtOut_->setObjectName(QStringLiteral("txtOut"));
    txtOut_->setReadOnly(true);
    setCentralWidget(txtOut_);
    resize(520, 360);
    // Laying out the whole text on every protocol line would cost more than relaying it.
    refresh_->setSingleShot(true);
    refresh_->setInterval(100);
    connect(refresh_, &QTimer::timeout, this, &MainWindow::txtOut_Change);
    connect(&trace_, &Trace::changed, refresh_, [this] {
        if (!refresh_->isActive()) refresh_->start();
    });
    txtOut_Change();
}

// Shows the newest lines.
void MainWindow::txtOut_Change() {
    QString shown = trace_.text();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtOut_->setPlainText(shown);
    txtOut_->verticalScrollBar()->setValue(txtOut_->verticalScrollBar()->maximum());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    showMinimized();
}
