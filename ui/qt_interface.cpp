/*
 * Implements the relay's UserInterface with Qt windows, each shown modally in front of owner_.
 * Dialogs that the relay may need to withdraw go through exec, which records the dialog in open_
 * and records a way to dismiss it in semResposta_. closeDialogs can then take the dialog down
 * without an answer.
 */
#include "ui/qt_interface.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "settings/settings_record.h"
#include "ui/ask_dialog.h"
#include "ui/certificate_chooser.h"
#include "ui/countdown.h"
#include "ui/dialog_flag.h"
#include "ui/icon_tray.h"
#include "ui/send_question.h"

namespace {
QMessageBox::Icon iconOf(Icone i) {
    switch (i) {
    case Icone::Exclamacao: return QMessageBox::Warning;
    case Icone::Critico: return QMessageBox::Critical;
    case Icone::Pergunta: return QMessageBox::Question;
    // Any other value falls back to the information icon.
    default: return QMessageBox::Information;
    }
}

// The texts break lines with CR LF or a lone CR; a label breaks them only at LF.
QString paraEcra(QString texto) {
    // For example, "a\r\nb\rc" becomes "a\nb\nc". CR LF is replaced first so that it does not turn
    // into two breaks.
    return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
}  // namespace

int QtInterface::exec(QDialog& d) {
    DialogoAberto aberto;
    open_ = &d;
    const int r = d.exec();
    // Both are cleared on return, so a later closeDialogs with nothing open does nothing. The
    // stored lambda refers to a dialog on the caller's stack and must not be called after that
    // dialog is gone.
    open_ = nullptr;
    semResposta_ = nullptr;
    return r;
}

void QtInterface::messageBox(const Caixa& box) {
    QMessageBox m(iconOf(box.icon), box.title, paraEcra(box.text), QMessageBox::Ok, owner_);
    makeTopMost(&m);
    // systemModal widens the box's modality to the whole application.
    if (box.systemModal) m.setWindowModality(Qt::ApplicationModal);
    DialogoAberto aberto;
    m.exec();
}

bool QtInterface::question(const QString& title, const QString& text, Icone icon) {
    QMessageBox m(iconOf(icon), title, paraEcra(text), QMessageBox::Yes | QMessageBox::No, owner_);
    makeTopMost(&m);
    // No is the default button, so Enter declines.
    m.setDefaultButton(QMessageBox::No);
    DialogoAberto aberto;
    return m.exec() == QMessageBox::Yes;
}

bool QtInterface::retryCancel(const QString& title, const QString& text) {
    QMessageBox m(QMessageBox::Warning, title, paraEcra(text), QMessageBox::Retry | QMessageBox::Cancel, owner_);
    m.button(QMessageBox::Retry)->setText(QStringLiteral("&Tentar de novo"));
    m.button(QMessageBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    makeTopMost(&m);
    DialogoAberto aberto;
    return m.exec() == QMessageBox::Retry;
}

bool QtInterface::ask(const Pergunta& p) {
    AskDialog d(owner_);
    d.setLabel(p.labelMensagem, p.txtMensagem, p.captionForm, p.tipoBotoes, p.idHelp);
    // Withdrawing the dialog rejects it; ask then returns whatever respostaSim holds.
    semResposta_ = [&d] { d.reject(); };
    exec(d);
    return d.respostaSim;
}

qint16 QtInterface::sendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal) {
    SendQuestion d(rows, emailNormal, configuracao().estadoActivo, owner_);
    semResposta_ = [&d] { d.semResposta(); };
    exec(d);
    // resposta gives 1 for yes, 2 for no and 3 for cancel, and 3 is also what semResposta sets.
    return d.resposta();
}

qint16 QtInterface::inactiveCountdown() {
    Countdown d(owner_);
    semResposta_ = [&d] { d.semResposta(); };
    exec(d);
    return d.resposta();
}

std::optional<QString> QtInterface::keyPassword(const QString& certificado) {
    QInputDialog d(owner_);
    d.setWindowTitle(kTitulo);
    makeTopMost(&d);
    // A card's PIN or a database's primary password comes with its own question.
    const bool pergunta = certificado.startsWith(QLatin1String("PIN ")) || certificado.startsWith(QLatin1String("Palavra-passe "));
    d.setLabelText((pergunta ? QString() : QStringLiteral("Palavra-passe da chave privada do certificado\n")) + certificado +
                   QLatin1Char(':'));
    d.setTextEchoMode(QLineEdit::Password);
    d.setOkButtonText(QStringLiteral("&Ok"));
    d.setCancelButtonText(QStringLiteral("&Cancelar"));
    semResposta_ = [&d] { d.reject(); };
    // Cancel, Esc and closeDialogs all give no value, which stays distinct from an empty password.
    if (exec(d) != QDialog::Accepted) return std::nullopt;
    return d.textValue();
}

void QtInterface::certificateChooser(const QString& remetente) {
    if (!certs_) return;  // nothing to choose from: the message is not signed
    CertificateChooser d(*certs_, *this, remetente, true, owner_);
    exec(d);
}

void QtInterface::closeDialogs() {
    // messageBox, question and retryCancel do not go through exec, so this cannot withdraw them.
    if (open_ && semResposta_) semResposta_();
}

void QtInterface::noticeShow(const QString& caption) {
    notice_.setCaption(caption);
    notice_.inicio();
}

void QtInterface::noticeCaption(const QString& caption) { notice_.setCaption(caption); }

// This only starts the delayed fade-out; the notice stays on screen for about three seconds more.
void QtInterface::noticeClose() { notice_.fim(); }
