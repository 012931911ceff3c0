/*
 * Asks whether a message, or a read receipt, goes through ZARP, listing each recipient with its
 * option; resposta returns 1 for yes, 2 for no or 3 for cancel. While an answer is awaited the
 * window refuses to close or be rejected, and a 500 ms timer keeps pulling it to the front until
 * it gets focus. Only responder and semResposta clear the waiting flag: responder accepts, and
 * semResposta ends the dialog as rejected with answer 3.
 */
#include "ui/send_question.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/button_row.h"
#include "ui/help.h"
#include "ui/labels.h"
#include "ui/icon_tray.h"
#include "ui/state_icon.h"

SendQuestion::SendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal, bool estadoActivo, QWidget* parent)
    : QDialog(parent),
      lblVaiEnviar(rotuloVerdana(QStringLiteral("Vai ser enviado um e-mail para o(s) seguinte(s) destinatarios:"), this)),
      lblVaiRecibo(rotuloVerdana(QStringLiteral("Vai ser enviado um RECIBO de leitura/confirmação para o(s) seguinte(s) "
                                          "destinatarios:"), this)),
      lblQuerZarp(rotuloVerdana(QStringLiteral("Pretende enviar através do sistema ZARP ?"), this)),
      fgP(new QTableWidget(static_cast<int>(rows.size()), 2, this)),
      cmdSim(new QPushButton(QStringLiteral("&Sim"), this)), cmdNao(new QPushButton(QStringLiteral("&Não"), this)),
      cmdCancelar(new QPushButton(QStringLiteral("&Cancelar"), this)), cmdAjuda(new QPushButton(QStringLiteral("?"), this)) {
    setWindowTitle(QStringLiteral("ZARP Plug-in   [ A enviar... ]"));
    setWindowIcon(iconeEstado(estadoActivo));
    makeTopMost(this);
    // emailNormal picks which of the two headings is shown; the other is hidden.
    lblVaiEnviar->setVisible(emailNormal);
    lblVaiRecibo->setVisible(!emailNormal);
    // Two or more rows take the plural header.
    fgP->setHorizontalHeaderLabels({rows.size() >= 2 ? QStringLiteral("Destinatários") : QStringLiteral("Destinatário"),
                                    QStringLiteral("ZARP")});
    fgP->verticalHeader()->hide();
    fgP->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgP->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row count was fixed when the table was made, so every index fits.
    for (int i = 0; i < rows.size(); ++i) {
        fgP->setItem(i, 0, new QTableWidgetItem(rows[i].destinatario));
        fgP->setItem(i, 1, new QTableWidgetItem(rows[i].opcao));
    }
    fgP->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    fgP->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    auto* frame = new QGroupBox(QStringLiteral("ZARP Plug-in"), this);
    auto* dentro = new QVBoxLayout(frame);
    dentro->addWidget(lblVaiEnviar);
    dentro->addWidget(lblVaiRecibo);
    dentro->addWidget(fgP);
    dentro->addWidget(lblQuerZarp);
    auto* botoes = filaBotoes({cmdAjuda}, {cmdSim, cmdNao, cmdCancelar});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(botoes);
    resize(460, 320);

    connect(cmdSim, &QPushButton::clicked, this, [this] { responder(1); });
    connect(cmdNao, &QPushButton::clicked, this, [this] { responder(2); });
    connect(cmdCancelar, &QPushButton::clicked, this, [this] { responder(3); });
    connect(cmdAjuda, &QPushButton::clicked, this, [] { abrirAjuda(); });
    // Focus reaching the table or any answer button stops the timer, so the window stops pulling
    // itself forward once the user is in it; the help button is left out.
    for (QWidget* w : {static_cast<QWidget*>(fgP), static_cast<QWidget*>(cmdSim), static_cast<QWidget*>(cmdNao),
                       static_cast<QWidget*>(cmdCancelar)})
        w->installEventFilter(this);
    connect(&tempo, &QTimer::timeout, this, [this] {
        // A hidden dialog is not brought forward.
        if (!isVisible()) return;
        raise();
        activateWindow();
        setFocus();
    });
    tempo.start(500);
}

// "Não" becomes "do not send" when the client has gone; the relay checks that itself.
void SendQuestion::responder(qint16 r) {
    // Clearing the flag first lets later close and reject calls through.
    aguardaResposta = false;
    resposta_ = r;
    tempo.stop();
    accept();
}

void SendQuestion::semResposta() {
    aguardaResposta = false;
    resposta_ = 3;
    // done skips the overridden reject, which would refuse while an answer is awaited.
    done(QDialog::Rejected);
}

void SendQuestion::closeEvent(QCloseEvent* event) {
    // The title-bar close is ignored until an answer is given.
    if (aguardaResposta) return event->ignore();
    QDialog::closeEvent(event);
}

void SendQuestion::reject() {
    if (!aguardaResposta) QDialog::reject();  // Esc is no answer either
}

bool SendQuestion::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the table and the three answer buttons.
    if (event->type() == QEvent::FocusIn) tempo.stop();
    return QDialog::eventFilter(watched, event);
}

void SendQuestion::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // Gaining activation stops the pull to the front; losing it while still waiting restarts
        // the 500 ms timer.
        if (isActiveWindow()) tempo.stop();
        else if (aguardaResposta) tempo.start(500);
    }
    QDialog::changeEvent(event);
}
