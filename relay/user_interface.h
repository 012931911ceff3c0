#pragma once
// The one way the relay engine reaches the user: message boxes, questions, prompts
// and the notice. The windows implement it; tests implement it with scripted answers;
// without a person it writes to standard error and takes the default answers.
#include <QString>

enum class Icone { Informacao, Exclamacao, Critico };

struct Caixa {
    QString title;
    QString text;
    Icone icon = Icone::Informacao;
    bool systemModal = false;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void messageBox(const Caixa& box) = 0;
    // A Yes/No question box; true for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    // The fading notice: shown with a caption, captioned again, closed.
    virtual void noticeShow(const QString& caption) = 0;
    virtual void noticeCaption(const QString& caption) = 0;
    virtual void noticeClose() = 0;
    virtual bool noticeVisible() const = 0;
};

inline const QString kTitulo = QStringLiteral("ZARP Plug-in");
