#pragma once
// The user interface when nobody can answer: every box and question goes to standard
// error and takes its default answer, so a service or a script never hangs.
#include "relay/user_interface.h"

class UnattendedInterface : public UserInterface {
public:
    void messageBox(const Caixa& box) override;
    bool question(const QString& title, const QString& text, Icone icon) override;
    bool retryCancel(const QString& title, const QString& text) override;
    bool ask(const Pergunta& p) override;
    qint16 sendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal) override;
    qint16 inactiveCountdown() override;
    std::optional<QString> keyPassword(const QString& certificado) override;
    void certificateChooser(const QString& remetente) override;
    void closeDialogs() override {}
    void noticeShow(const QString& caption) override;
    void noticeCaption(const QString& caption) override;
    void noticeClose() override;
    bool noticeVisible() const override { return noticeVisible_; }

private:
    bool noticeVisible_ = false;
};
