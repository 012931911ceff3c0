#pragma once
// The activity trace of the current session, as the main window shows it: banners
// go in front of the text, protocol lines at its end.
#include <QObject>
#include <QString>

inline const QString kEscuta = QStringLiteral("À escuta na porta 25...");
inline const QString kCrLf = QStringLiteral("\r\n");

class Trace : public QObject {
    Q_OBJECT
public:
    const QString& text() const { return text_; }
    void set(const QString& text);
    void append(const QString& text);
    // Wire bytes, one character per byte.
    void appendBytes(const QByteArray& bytes);
    // "«««", the lines, "»»»" and a blank line, in front of the text.
    void banner(const QString& lines);

signals:
    void changed();

private:
    QString text_;
};
