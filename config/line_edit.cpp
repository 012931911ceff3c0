/*
 * Edits configuration text line by line in three formats. Each Formato pairs a function that finds
 * a section's block of lines with one that gives a line's key. editarLinhas applies its changes in
 * order and looks the block up again before each one, since earlier changes move lines. linhaDe
 * returns the last line with a key. Lines not changed keep their bytes, CR endings included.
 */
#include "config/line_edit.h"

#include <algorithm>

namespace {
QList<QByteArray> partir(const QByteArray& texto) { return texto.split('\n'); }

// An INI section runs from its header to the next one; a new key goes right under the header.
std::optional<Bloco> blocoIni(const QList<QByteArray>& linhas, const QByteArray& seccao) {
    const QByteArray cabecalho = '[' + seccao + ']';
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        if (linhas[i].trimmed() != cabecalho) continue;
        qsizetype fim = i + 1;
        while (fim < linhas.size() && !linhas[fim].trimmed().startsWith('[')) ++fim;
        // The block is the lines after the header up to the next '[' line, with fim excluded; new
        // keys go right under the header.
        return Bloco{i + 1, fim, i + 1};
    }
    return std::nullopt;
}

QByteArray chaveIni(const QByteArray& linha) {
    const QByteArray t = linha.trimmed();
    const qsizetype igual = t.indexOf('=');
    // Blank lines, comments and lines with no key before '=' have no key, so they are never
    // matched.
    if (t.isEmpty() || t.startsWith('#') || t.startsWith(';') || igual <= 0) return {};
    return t.left(igual).trimmed();
}

QByteArray primeiraPalavra(const QByteArray& linha) {
    const QByteArray t = linha.simplified();
    if (t.isEmpty() || t.startsWith('#')) return {};
    return t.split(' ').value(0);
}

// An msmtp account runs from "account NAME" to the next account or defaults line.
std::optional<Bloco> blocoMsmtp(const QList<QByteArray>& linhas, const QByteArray& conta) {
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const QByteArray t = linhas[i].simplified();
        // The name is what follows "account " up to any ':'.
        if (primeiraPalavra(t) != "account" || t.mid(8).split(':').value(0).trimmed() != conta) continue;
        qsizetype fim = i + 1;
        while (fim < linhas.size() && primeiraPalavra(linhas[fim]) != "account" && primeiraPalavra(linhas[fim]) != "defaults") ++fim;
        return Bloco{i + 1, fim, i + 1};
    }
    return std::nullopt;
}

QByteArray chaveMsmtp(const QByteArray& linha) {
    const QByteArray p = primeiraPalavra(linha);
    // Account and defaults lines have no key, so no change can overwrite or remove them.
    return p == "account" || p == "defaults" ? QByteArray() : p;
}

// prefs.js is one block; a new pref goes after the last one.
std::optional<Bloco> blocoPrefs(const QList<QByteArray>& linhas, const QByteArray&) {
    qsizetype ultimo = linhas.size();
    while (ultimo > 0 && linhas[ultimo - 1].trimmed().isEmpty()) --ultimo;
    return Bloco{0, qsizetype(linhas.size()), ultimo};
}

QByteArray chavePrefs(const QByteArray& linha) {
    const QByteArray t = linha.trimmed();
    if (!t.startsWith("user_pref(\"")) return {};
    const qsizetype fecho = t.indexOf('"', 11);
    return fecho < 0 ? QByteArray() : t.mid(11, fecho - 11);
}

// A key set twice takes its last line, as the clients read it.
void alterar(QList<QByteArray>& linhas, const Formato& f, const Bloco& b, const Alteracao& a) {
    // Scans backwards so that the last of duplicate keys is the one changed.
    for (qsizetype i = std::min(b.fim, qsizetype(linhas.size())) - 1; i >= b.inicio; --i) {
        if (f.chave(linhas[i]) != a.chave) continue;
        // A change with no line removes only the last occurrence, and removing a key that is
        // missing does nothing.
        if (!a.linha) {
            linhas.removeAt(i);
            return;
        }
        const bool cr = linhas[i].endsWith('\r');  // a file written with CR LF keeps them
        linhas[i] = *a.linha + (cr ? "\r" : "");
        return;
    }
    if (!a.linha) return;
    // A new line takes its CR from the line before it, so CR LF files stay consistent.
    const bool cr = b.inserir > 0 && linhas.value(b.inserir - 1).endsWith('\r');
    linhas.insert(b.inserir, *a.linha + (cr ? "\r" : ""));
}
}  // namespace

const Formato kFormatoIni{blocoIni, chaveIni};
const Formato kFormatoMsmtp{blocoMsmtp, chaveMsmtp};
const Formato kFormatoPrefs{blocoPrefs, chavePrefs};

std::optional<QByteArray> editarLinhas(const QByteArray& texto, const Formato& f, const QList<Alteracao>& alteracoes) {
    QList<QByteArray> linhas = partir(texto);
    for (const Alteracao& a : alteracoes) {
        const std::optional<Bloco> b = f.bloco(linhas, a.seccao);
        // A section that is missing fails the whole edit; no partly edited text is returned.
        if (!b) return std::nullopt;
        alterar(linhas, f, *b, a);
    }
    return linhas.join('\n');
}

std::optional<QByteArray> linhaDe(const QByteArray& texto, const Formato& f, const QByteArray& seccao, const QByteArray& chave) {
    const QList<QByteArray> linhas = partir(texto);
    const std::optional<Bloco> b = f.bloco(linhas, seccao);
    if (!b) return std::nullopt;
    // The last line with the key wins, returned without its CR.
    for (qsizetype i = b->fim - 1; i >= b->inicio; --i) {
        if (f.chave(linhas[i]) != chave) continue;
        QByteArray l = linhas[i];
        if (l.endsWith('\r')) l.chop(1);
        return l;
    }
    return std::nullopt;
}
