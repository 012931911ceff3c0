#pragma once
// The activity trace of the current session, as the main window shows it: banners
// go in front of the text, protocol lines at its end. Each costs the same however long
// the trace has grown.
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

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
    // In front of the text.
    void prepend(const QString& text);
    // "«««", the lines, "»»»" and a blank line, in front of the text.
    void banner(const QString& lines);
    // Events of one kind take one line that says how many there were: the first appends
    // texto(1), each next one rewrites that line where it stands, until the text is set anew.
    void contar(const QString& chave, const std::function<QString(int)>& texto);

signals:
    void changed();

private:
    struct Contagem {
        int n = 0;
        qsizetype inicio = 0;       // where its line stands in the text
        qsizetype comprimento = 0;
    };
    QString text_;
    QHash<QString, Contagem> contagens_;
};
