#pragma once
// The user interface of the tests: records what the relay shows and answers from a script.
#include <QList>
#include <QStringList>

#include "relay/user_interface.h"

class ScriptedInterface : public UserInterface {
public:
    QList<Caixa> boxes;
    QStringList questions;
    QList<bool> answers;          // answers to questions, in order; No when exhausted
    QStringList captions;         // every caption the notice showed
    bool visible = false;

    void messageBox(const Caixa& box) override { boxes.append(box); }
    bool question(const QString&, const QString& text) override {
        questions.append(text);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void noticeShow(const QString& caption) override {
        visible = true;
        captions.append(caption);
    }
    void noticeCaption(const QString& caption) override { captions.append(caption); }
    void noticeClose() override { visible = false; }
    bool noticeVisible() const override { return visible; }
};
