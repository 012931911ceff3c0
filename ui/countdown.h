#pragma once
// frmInactivo: the relay is switched off, so the message goes plainly after a countdown.
#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

class Countdown : public QDialog {
    Q_OBJECT
public:
    explicit Countdown(QWidget* parent = nullptr);
    // 2 send plainly, 3 do not send.
    qint16 resposta() const { return resposta_; }
    void semResposta();

    QLabel* lbln;
    QPushButton* cmdEnviar;
    QPushButton* cmdCancelar;
    QTimer Timer1;

protected:
    // Esc is no answer: only the buttons, the countdown and the close box decide.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tick();

    qint16 segundos_ = 5;
    qint16 resposta_ = 2;
};
