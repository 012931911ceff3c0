#pragma once
// The relay's main window: the activity trace of the current session.
#include <QMainWindow>
#include <QTimer>

class QPlainTextEdit;
class Trace;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Trace& trace, QWidget* parent = nullptr);
    QPlainTextEdit* txtOut() const { return txtOut_; }

protected:
    // Closing the window never ends the relay.
    void closeEvent(QCloseEvent* event) override;

private:
    void txtOut_Change();

    Trace& trace_;
    QPlainTextEdit* txtOut_;
    QTimer* refresh_;  // gathers the trace's changes into one redraw
};
