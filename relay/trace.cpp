#include "relay/trace.h"

void Trace::set(const QString& text) {
    text_ = text;
    emit changed();
}

void Trace::append(const QString& text) { set(text_ + text); }

void Trace::appendBytes(const QByteArray& bytes) { append(QString::fromLatin1(bytes)); }

void Trace::banner(const QString& lines) {
    set(QStringLiteral("«««\r\n") + lines + QStringLiteral("\r\n»»»\r\n\r\n") + text_);
}
