/*
 * Parses INI-style text into sections in file order, skipping lines before the first section,
 * comment lines and lines without a key.
 */
#include "platform/ini_file.h"

#include <QFile>

QByteArray lerTudo(const QString& ficheiro) {
    QFile f(ficheiro);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<SeccaoIni> lerIni(const QByteArray& texto) {
    QList<SeccaoIni> s;
    for (const QByteArray& l : texto.split('\n')) {
        const QByteArray t = l.trimmed();
        // Every bracketed line starts a new section, even one whose name repeats; seccao returns
        // the first of them.
        if (t.startsWith('[') && t.endsWith(']')) {
            s.append({t.mid(1, t.size() - 2), {}});
            continue;
        }
        const qsizetype igual = t.indexOf('=');
        // igual <= 0 drops lines without '=' and lines that start with it, which would give an
        // empty key.
        if (s.isEmpty() || igual <= 0 || t.startsWith('#') || t.startsWith(';')) continue;
        // A key repeated within a section keeps the last value.
        s.last().valores.insert(t.left(igual).trimmed(), t.mid(igual + 1).trimmed());
    }
    return s;
}

const SeccaoIni* seccao(const QList<SeccaoIni>& s, const QByteArray& nome) {
    for (const SeccaoIni& x : s)
        if (x.nome == nome) return &x;
    return nullptr;
}
