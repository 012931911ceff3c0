#pragma once
// The user interface of the tests: records what the relay shows and answers from a script.
#include <QList>
#include <QStringList>
#include <functional>

#include "relay/user_interface.h"

class ScriptedInterface : public UserInterface {
public:
    QList<Caixa> boxes;
    QStringList questions;
    QList<bool> answers;          // answers to questions, in order; No when exhausted
    QStringList captions;         // every caption the notice showed
    bool visible = false;
    QList<Pergunta> prompts;
    QList<bool> promptAnswers;    // answers to prompts; false when exhausted
    QList<QList<LinhaDestinatario>> sendQuestions;
    QList<bool> sendQuestionKinds;  // emailNormal of each send question
    QList<qint16> sendAnswers;      // 3 when exhausted
    int countdowns = 0;
    qint16 countdownAnswer = 2;
    int dialogsClosed = 0;
    std::function<void()> duringQuestion;  // runs while a question is open

    bool ask(const Pergunta& p) override {
        prompts.append(p);
        if (duringQuestion) duringQuestion();
        return promptAnswers.isEmpty() ? false : promptAnswers.takeFirst();
    }
    qint16 sendQuestion(const QList<LinhaDestinatario>& rows, bool emailNormal) override {
        sendQuestions.append(rows);
        sendQuestionKinds.append(emailNormal);
        if (duringQuestion) duringQuestion();
        return sendAnswers.isEmpty() ? qint16(3) : sendAnswers.takeFirst();
    }
    qint16 inactiveCountdown() override {
        ++countdowns;
        if (duringQuestion) duringQuestion();
        return countdownAnswer;
    }
    void closeDialogs() override { ++dialogsClosed; }

    QStringList passwordPrompts;              // the certificate named by each password prompt
    QList<std::optional<QString>> passwords;  // answers; cancelled when exhausted
    int choosers = 0;
    std::function<void()> chooser;            // what the chooser does; nothing chosen by default

    std::optional<QString> keyPassword(const QString& certificado) override {
        passwordPrompts.append(certificado);
        return passwords.isEmpty() ? std::nullopt : passwords.takeFirst();
    }
    void certificateChooser(const QString&) override {
        ++choosers;
        if (chooser) chooser();
    }

    std::function<void()> duringBox;       // runs while a box is open

    void messageBox(const Caixa& box) override {
        boxes.append(box);
        if (duringBox) duringBox();
    }
    bool question(const QString&, const QString& text, Icone = Icone::Pergunta) override {
        questions.append(text);
        if (duringQuestion) duringQuestion();
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QStringList retries;             // the text of each Retry/Cancel question
    QList<bool> retryAnswers;        // Cancel when exhausted
    bool retryCancel(const QString&, const QString& text) override {
        retries.append(text);
        if (duringQuestion) duringQuestion();
        return retryAnswers.isEmpty() ? false : retryAnswers.takeFirst();
    }
    void noticeShow(const QString& caption) override {
        visible = true;
        captions.append(caption);
    }
    void noticeCaption(const QString& caption) override { captions.append(caption); }
    void noticeClose() override { visible = false; }
    bool noticeVisible() const override { return visible; }
};
