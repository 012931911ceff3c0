#include "ui/main_window.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "relay/trace.h"

MainWindow::MainWindow(Trace& trace, QWidget* parent)
    : QMainWindow(parent), trace_(trace), txtOut_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("ZARP Plug-in"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    txtOut_->setObjectName(QStringLiteral("txtOut"));
    txtOut_->setReadOnly(true);
    setCentralWidget(txtOut_);
    resize(520, 360);
    connect(&trace_, &Trace::changed, this, &MainWindow::txtOut_Change);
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
