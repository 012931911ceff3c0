/*
 * Shows a bold headline over a read-only text box, with two answer buttons and a help button, for
 * a message or a yes/no question. The caller fills it with setLabel, which sets emUso until the
 * destructor clears it. The first button records respostaSim and accepts; the second only rejects,
 * so respostaSim stays false on that path.
 */
#include "ui/ask_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "relay/user_interface.h"
#include "ui/button_row.h"
#include "ui/help.h"
#include "ui/icon_tray.h"

AskDialog::AskDialog(QWidget* parent)
    : QDialog(parent), lblTexto(new QLabel(this)), txtTexto(new QPlainTextEdit(this)),
      cmdSim(new QPushButton(QStringLiteral("&Sim"), this)), cmdNao(new QPushButton(QStringLiteral("&Não"), this)),
      cmdAjuda(new QPushButton(QStringLiteral("?"), this)) {
    setWindowTitle(kTitulo);
    makeTopMost(this);
    const QFont verdana(QStringLiteral("Verdana"));
    lblTexto->setFont(verdana);
    lblTexto->setStyleSheet(QStringLiteral("font-weight: bold"));
    txtTexto->setFont(verdana);
    txtTexto->setReadOnly(true);
    cmdAjuda->setToolTip(QStringLiteral("Ajuda"));
    auto* botoes = filaBotoes({cmdAjuda}, {cmdSim, cmdNao});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTexto);
    layout->addWidget(txtTexto);
    layout->addLayout(botoes);
    resize(420, 240);
    // respostaSim is set before accept(), so it is already true when exec returns.
    connect(cmdSim, &QPushButton::clicked, this, [this] {
        respostaSim = true;
        accept();
    });
    connect(cmdNao, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdAjuda, &QPushButton::clicked, this, [] { abrirAjuda(); });
}

AskDialog::~AskDialog() { emUso = false; }

void AskDialog::setLabel(const QString& labelMensagem, const QString& txtMensagem, const QString& captionForm,
                         int tipoBotoes, int help) {
    emUso = true;
    setWindowTitle(windowTitle() + QStringLiteral(" [ ") + captionForm + QStringLiteral(" ]"));
    lblTexto->setText(labelMensagem);
    // CRLF pairs become single newlines, so the plain-text box shows one line break for each.
    txtTexto->setPlainText(QString(txtMensagem).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const bool simNao = tipoBotoes == 1;
    // A tipoBotoes outside 1 to 4 leaves the labels and enabled states as they were. With 3 the
    // second button (Cancelar) is disabled, and with 4 the first (Continuar).
    if (tipoBotoes >= 1 && tipoBotoes <= 4) {
        cmdSim->setText(simNao ? QStringLiteral("&Sim") : QStringLiteral("&Continuar"));
        cmdNao->setText(simNao ? QStringLiteral("&Não") : QStringLiteral("Cancela&r"));
        cmdSim->setEnabled(tipoBotoes != 4);
        cmdNao->setEnabled(tipoBotoes != 3);
    }
    idHelp = help;
}
