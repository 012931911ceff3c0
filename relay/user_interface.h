#pragma once
// The one way the relay engine reaches the user: message boxes, questions, prompts
// and the notice. The windows implement it; tests implement it with scripted answers;
// without a person it writes to standard error and takes the default answers.
#include <QList>
#include <QString>
#include <optional>

enum class Icone { Informacao, Exclamacao, Critico, Pergunta };

struct Caixa {
    QString title;
    QString text;
    Icone icon = Icone::Informacao;
    bool systemModal = false;
};

// The general prompt: a heading, a text, a caption and one of the button sets
// (1 Sim/Não, 2 Continuar/Cancelar, 3 Continuar only, 4 Cancelar only).
struct Pergunta {
    QString labelMensagem;
    QString txtMensagem;
    QString captionForm;
    int tipoBotoes = 1;
    int idHelp = 1;
};

// One row of the send question: the recipient (or its contact's name) and its option.
struct LinhaDestinatario {
    QString destinatario;
    QString opcao;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void messageBox(const Caixa& box) = 0;
    // A Yes/No question box; true for Yes.
    virtual bool question(const QString& title, const QString& text, Icone icon = Icone::Pergunta) = 0;
    // A Retry/Cancel question box; true for Retry.
    virtual bool retryCancel(const QString& title, const QString& text) = 0;
    // The general prompt; true when its first button was pressed.
    virtual bool ask(const Pergunta& p) = 0;
    // The send question: 1 with ZARP, 2 plainly, 3 do not send.
    virtual qint16 sendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal) = 0;
    // The countdown while the relay is inactive: 2 send plainly, 3 do not send.
    virtual qint16 inactiveCountdown() = 0;
    // The password of a certificate's private key; nullopt when the user cancels.
    virtual std::optional<QString> keyPassword(const QString& certificado) = 0;
    // The certificate chooser during a send, shown modally; the choice it takes is left in the settings record.
    virtual void certificateChooser(const QString& remetente) = 0;
    // Takes down an open prompt or send question without an answer.
    virtual void closeDialogs() = 0;
    // The fading notice: shown with a caption, captioned again, closed.
    virtual void noticeShow(const QString& caption) = 0;
    virtual void noticeCaption(const QString& caption) = 0;
    virtual void noticeClose() = 0;
    virtual bool noticeVisible() const = 0;
};

inline const QString kTitulo = QStringLiteral("ZARP Plug-in");
