#pragma once
// The relay's user interface in windows: message boxes and questions.
#include "relay/user_interface.h"

class QWidget;

class QtInterface : public UserInterface {
public:
    explicit QtInterface(QWidget* owner = nullptr) : owner_(owner) {}
    void messageBox(const Caixa& box) override;
    bool question(const QString& title, const QString& text) override;
    bool ask(const Pergunta& p) override;
    qint16 sendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal) override;
    qint16 inactiveCountdown() override;
    std::optional<QString> keyPassword(const QString& certificado) override;
    void certificateChooser() override;
    void closeDialogs() override;
    void noticeShow(const QString& caption) override;
    void noticeCaption(const QString& caption) override;
    void noticeClose() override;
    bool noticeVisible() const override { return noticeVisible_; }

private:
    QWidget* owner_;
    class QDialog* open_ = nullptr;  // the question on screen, if any
    bool noticeVisible_ = false;
    QString caption_;
};
