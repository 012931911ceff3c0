#pragma once
// The relay's user interface in windows: boxes, the prompt, the send question, the
// countdown, the password prompt and the notice. Each modal window is shown with the
// dialog flag set around it.
#include <QPointer>

#include "platform/certificate_component.h"
#include "relay/user_interface.h"
#include "ui/notice.h"

class QDialog;
class QWidget;

class QtInterface : public UserInterface {
public:
    explicit QtInterface(QWidget* owner = nullptr) : owner_(owner) {}
    void messageBox(const Caixa& box) override;
    bool question(const QString& title, const QString& text, Icone icon) override;
    bool retryCancel(const QString& title, const QString& text) override;
    bool ask(const Pergunta& p) override;
    qint16 sendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal) override;
    qint16 inactiveCountdown() override;
    std::optional<QString> keyPassword(const QString& certificado) override;
    void certificateChooser(const QString& remetente) override;
    void setCertificados(CertificateComponent* certs) { certs_ = certs; }
    void closeDialogs() override;
    void noticeShow(const QString& caption) override;
    void noticeCaption(const QString& caption) override;
    void noticeClose() override;
    bool noticeVisible() const override { return notice_.isVisible(); }
    Notice& notice() { return notice_; }

private:
    int exec(QDialog& d);

    QWidget* owner_;
    CertificateComponent* certs_ = nullptr;
    QPointer<QDialog> open_;  // the question on screen, if any
    std::function<void()> semResposta_;  // takes it down without an answer
    Notice notice_;
};
