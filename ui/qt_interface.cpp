#include "ui/qt_interface.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
QMessageBox::Icon iconOf(Icone i) {
    switch (i) {
    case Icone::Exclamacao: return QMessageBox::Warning;
    case Icone::Critico: return QMessageBox::Critical;
    default: return QMessageBox::Information;
    }
}
}  // namespace

void QtInterface::messageBox(const Caixa& box) {
    QMessageBox m(iconOf(box.icon), box.title, box.text, QMessageBox::Ok, owner_);
    m.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (box.systemModal) m.setWindowModality(Qt::ApplicationModal);
    m.exec();
}

bool QtInterface::question(const QString& title, const QString& text) {
    QMessageBox m(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner_);
    m.setWindowFlag(Qt::WindowStaysOnTopHint);
    m.setDefaultButton(QMessageBox::No);
    return m.exec() == QMessageBox::Yes;
}

// Plain boxes stand in for the prompt, send question and countdown windows until
// those windows are built; the answers they give are the same.
bool QtInterface::ask(const Pergunta& p) {
    QMessageBox m(QMessageBox::Warning, kTitulo + QStringLiteral(" [ ") + p.captionForm + QStringLiteral(" ]"),
                  p.labelMensagem + QStringLiteral("\n\n") + p.txtMensagem, QMessageBox::NoButton, owner_);
    m.setWindowFlag(Qt::WindowStaysOnTopHint);
    const bool yesNo = p.tipoBotoes == 1;
    QPushButton* first = m.addButton(yesNo ? QStringLiteral("&Sim") : QStringLiteral("&Continuar"), QMessageBox::YesRole);
    QPushButton* second = m.addButton(yesNo ? QStringLiteral("&Não") : QStringLiteral("Cancela&r"), QMessageBox::NoRole);
    first->setEnabled(p.tipoBotoes != 4);
    second->setEnabled(p.tipoBotoes != 3);
    open_ = &m;
    m.exec();
    open_ = nullptr;
    return m.clickedButton() == first;
}

qint16 QtInterface::sendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal) {
    QString text = emailNormal
        ? QStringLiteral("Vai ser enviado um e-mail para o(s) seguinte(s) destinatarios:\n")
        : QStringLiteral("Vai ser enviado um RECIBO de leitura/confirmação para o(s) seguinte(s) destinatarios:\n");
    for (const LinhaDestinatario& r : rows) text += QStringLiteral("\n") + r.destinatario + QLatin1Char('\t') + r.opcao;
    text += QStringLiteral("\n\nPretende enviar através do sistema ZARP ?");
    QMessageBox m(QMessageBox::Question, QStringLiteral("ZARP Plug-in   [ A enviar... ]"), text,
                  QMessageBox::NoButton, owner_);
    m.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* sim = m.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
    QPushButton* nao = m.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
    m.addButton(QStringLiteral("&Cancelar"), QMessageBox::RejectRole);
    open_ = &m;
    m.exec();
    open_ = nullptr;
    if (m.clickedButton() == sim) return 1;
    return m.clickedButton() == nao ? 2 : 3;
}

qint16 QtInterface::inactiveCountdown() {
    QMessageBox m(QMessageBox::Information, QStringLiteral("ZARP Plug-in [Inactivo]"), QString(),
                  QMessageBox::NoButton, owner_);
    m.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* enviar = m.addButton(QStringLiteral("&Enviar já"), QMessageBox::AcceptRole);
    m.addButton(QStringLiteral("&Cancelar"), QMessageBox::RejectRole);
    int left = 5;
    auto show = [&m, &left] {
        m.setText(QStringLiteral("Atenção\nO ZARP Plug-in encontra-se INACTIVO. A mensagem vai ser enviada sem o "
                                 "serviço ZARP dentro de\n%1 Segundos").arg(left));
    };
    show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &m, [&] {
        if (left < 1) return enviar->click();
        --left;
        show();
    });
    tick.start(1000);
    open_ = &m;
    m.exec();
    open_ = nullptr;
    return m.clickedButton() == enviar ? 2 : 3;
}

std::optional<QString> QtInterface::keyPassword(const QString& certificado) {
    QInputDialog d(owner_);
    d.setWindowTitle(kTitulo);
    d.setWindowFlag(Qt::WindowStaysOnTopHint);
    d.setLabelText(QStringLiteral("Palavra-passe da chave privada do certificado\n") + certificado + QLatin1Char(':'));
    d.setTextEchoMode(QLineEdit::Password);
    d.setOkButtonText(QStringLiteral("&Ok"));
    d.setCancelButtonText(QStringLiteral("&Cancelar"));
    open_ = &d;
    const bool ok = d.exec() == QDialog::Accepted;
    open_ = nullptr;
    if (!ok) return std::nullopt;
    return d.textValue();
}

// Stand-in until the certificate chooser window is built: it takes no choice, so a
// message that needs one is not signed.
void QtInterface::certificateChooser() {}

void QtInterface::closeDialogs() {
    if (open_) open_->reject();
}

// The fading notice window arrives with the tray; until then its caption is kept here.
void QtInterface::noticeShow(const QString& caption) {
    noticeVisible_ = true;
    caption_ = caption;
}

void QtInterface::noticeCaption(const QString& caption) { caption_ = caption; }

void QtInterface::noticeClose() { noticeVisible_ = false; }
