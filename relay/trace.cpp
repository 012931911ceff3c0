/*
 * Keeps the trace text and emits changed after every edit. Counted lines remember their position,
 * so prepend and contar shift those positions; set clears them.
 */
#include "relay/trace.h"

void Trace::set(const QString& text) {
    text_ = text;
    // Stored positions refer to the old text, so the counts are dropped with it.
    contagens_.clear();
    emit changed();
}

void Trace::append(const QString& text) {
    text_ += text;
    emit changed();
}

void Trace::appendBytes(const QByteArray& bytes) { append(QString::fromLatin1(bytes)); }

void Trace::prepend(const QString& text) {
    text_.prepend(text);
    // Text placed in front moves every counted line right by its length.
    for (Contagem& c : contagens_) c.inicio += text.size();
    emit changed();
}

void Trace::banner(const QString& lines) {
    prepend(QStringLiteral("«««\r\n") + lines + QStringLiteral("\r\n»»»\r\n\r\n"));
}

// The count's line is rewritten in place: the text behind it moves only when the number
// gains a digit.
void Trace::contar(const QString& chave, const std::function<QString(int)>& texto) {
    const auto it = contagens_.find(chave);
    if (it == contagens_.end()) {
        const QString linha = texto(1);
        contagens_.insert(chave, {1, text_.size(), linha.size()});
        text_ += linha;
        return emit changed();
    }
    Contagem& c = *it;
    const QString linha = texto(++c.n);
    text_.replace(c.inicio, c.comprimento, linha);
    // "9 erros" becoming "10 erros" gives a delta of 1, and each counted line further along shifts
    // by 1.
    const qsizetype delta = linha.size() - c.comprimento;
    c.comprimento = linha.size();
    for (Contagem& outra : contagens_)
        if (outra.inicio > c.inicio) outra.inicio += delta;
    emit changed();
}
