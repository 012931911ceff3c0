#pragma once
// frmPergunta: the recipients of a message with their options, and whether it goes
// with ZARP. It does not close until one of its three buttons is pressed.
#include <QDialog>
#include <QTimer>

#include "relay/user_interface.h"

class QLabel;
class QPushButton;
class QTableWidget;

class SendQuestion : public QDialog {
    Q_OBJECT
public:
    SendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal, bool estadoActivo, QWidget* parent = nullptr);
    // The answer: 1 with ZARP, 2 plainly, 3 not at all.
    qint16 resposta() const { return resposta_; }
    // The relay takes the question down without an answer.
    void semResposta();

    bool aguardaResposta = true;
    QLabel* lblVaiEnviar;
    QLabel* lblVaiRecibo;
    QLabel* lblQuerZarp;
    QTableWidget* fgP;
    QPushButton* cmdSim;
    QPushButton* cmdNao;
    QPushButton* cmdCancelar;
    QPushButton* cmdAjuda;
    QTimer tempo;  // brings the question back to the front until one of its controls has the focus

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void responder(qint16 r);

    qint16 resposta_ = 3;
};
