/*
 * Shown while the relay is switched off: it counts down five seconds before the message goes
 * without the ZARP service, and lets the user send at once or cancel. resposta_ starts at 2,
 * meaning send, and only Cancelar and semResposta set it to 3. Every way out closes the dialog
 * with accept(), so callers must read resposta() rather than the result of exec().
 */
#include "ui/countdown.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/icon_tray.h"
#include "ui/state_icon.h"

Countdown::Countdown(QWidget* parent)
    : QDialog(parent), lbln(new QLabel(QStringLiteral("5"), this)),
      cmdEnviar(new QPushButton(QStringLiteral("&Enviar já"), this)),
      cmdCancelar(new QPushButton(QStringLiteral("&Cancelar"), this)) {
    setWindowTitle(QStringLiteral("ZARP Plug-in [Inactivo]"));
    setWindowIcon(iconeEstado(false));
    makeTopMost(this);
    auto* atencao = new QLabel(QStringLiteral("Atenção"), this);
    atencao->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt"));
    auto* enviar = new QLabel(QStringLiteral("O ZARP Plug-in encontra-se INACTIVO. A mensagem vai ser enviada sem o "
                                             "serviço ZARP dentro de"), this);
    enviar->setWordWrap(true);
    lbln->setFont(QFont(QStringLiteral("Arial"), 20, QFont::Bold));
    lbln->setAlignment(Qt::AlignCenter);
    auto* layout = new QGridLayout(this);
    layout->addWidget(atencao, 0, 0, 1, 2);
    layout->addWidget(enviar, 1, 0, 1, 2);
    layout->addWidget(lbln, 2, 0);
    layout->addWidget(new QLabel(QStringLiteral("Segundos"), this), 2, 1);
    layout->addWidget(cmdEnviar, 3, 0);
    layout->addWidget(cmdCancelar, 3, 1);
    resize(340, 180);
    connect(cmdEnviar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancelar, &QPushButton::clicked, this, [this] {
        resposta_ = 3;
        accept();
    });
    connect(&Timer1, &QTimer::timeout, this, &Countdown::tick);
    // The timer starts here in the constructor, so the count runs from construction, not from when
    // the dialog is shown.
    Timer1.start(1000);
}

// 5, 4, 3, 2, 1, 0, and the sixth tick sends.
void Countdown::tick() {
    // Once segundos_ reaches 0, the next tick accepts with resposta_ still at 2; from 5 this takes
    // six ticks, about six seconds.
    if (segundos_ < 1) return accept();
    --segundos_;
    lbln->setText(QString::number(segundos_));
}

void Countdown::keyPressEvent(QKeyEvent* event) {
    // Accepting the event stops QDialog from treating Escape as a rejection.
    if (event->key() == Qt::Key_Escape) return event->accept();
    QDialog::keyPressEvent(event);
}

// Has the same effect as Cancelar: the dialog closes with 3.
void Countdown::semResposta() {
    resposta_ = 3;
    accept();
}
