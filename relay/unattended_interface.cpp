#include "relay/unattended_interface.h"

#include <cstdio>

namespace {
void say(const QString& title, const QString& text, const char* answer) {
    QString flat = text;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "[%s] %s%s\n", title.toUtf8().constData(), flat.toUtf8().constData(), answer);
    std::fflush(stderr);
}
}  // namespace

void UnattendedInterface::messageBox(const Caixa& box) { say(box.title, box.text, " [OK]"); }

bool UnattendedInterface::question(const QString& title, const QString& text) {
    say(title, text, " [Nao]");
    return false;
}

void UnattendedInterface::noticeShow(const QString&) { noticeVisible_ = true; }

void UnattendedInterface::noticeCaption(const QString&) {}

void UnattendedInterface::noticeClose() { noticeVisible_ = false; }
