#include "ui/qt_interface.h"

#include <QMessageBox>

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

// The fading notice window arrives with the tray; until then its caption is kept here.
void QtInterface::noticeShow(const QString& caption) {
    noticeVisible_ = true;
    caption_ = caption;
}

void QtInterface::noticeCaption(const QString& caption) { caption_ = caption; }

void QtInterface::noticeClose() { noticeVisible_ = false; }
