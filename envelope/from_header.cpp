/*
 * Finds a header's From field and the single address it names. valorDoCampo takes the first line
 * beginning From: and joins its folded continuation lines. enderecos splits that value at
 * top-level commas; it keeps quoted strings, drops comments and prefers the angle-bracket part.
 * campoFrom sets endereco only when exactly one address results.
 */
#include "envelope/from_header.h"

#include <QList>

namespace {
QByteArray valorDoCampo(const QByteArray& cabecalho, bool& presente) {
    const QList<QByteArray> linhas = cabecalho.split('\n');
    QByteArray valor;
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        QByteArray linha = linhas[i];
        if (linha.endsWith('\r')) linha.chop(1);
        if (!presente) {
            // Lines before From, folded lines of other fields included, are skipped. After it, the
            // first unfolded line ends the field.
            if (linha.size() < 5 || linha.left(5).toLower() != "from:") continue;
            presente = true;
            valor = linha.mid(5);
        } else if (linha.startsWith(' ') || linha.startsWith('\t')) {
            // The continuation's leading space or tab is kept, so the joined words stay apart.
            valor += linha;
        } else {
            break;
        }
    }
    return valor.trimmed();
}

// Splits a mailbox list at its commas, minding quotes, comments and angle brackets.
// A mailbox's address is its <...> part, or its whole text without comments.
std::optional<QList<QByteArray>> enderecos(const QByteArray& v) {
    QList<QByteArray> out;
    QByteArray texto, angular;
    bool temAngular = false, emAspas = false, emAngular = false;
    int comentario = 0;
    auto fechar = [&] {
        const QByteArray a = (temAngular ? angular : texto).trimmed();
        if (!a.isEmpty()) out.append(a);
        texto.clear();
        angular.clear();
        temAngular = false;
    };
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char ch = v[i];
        if (emAspas || comentario > 0) {
            // A backslash takes the next character with it: inside quotes both are kept, inside a
            // comment both are dropped.
            if (ch == '\\' && i + 1 < v.size()) {
                if (emAspas) texto += v.mid(i, 2);
                ++i;
                continue;
            }
            if (emAspas) texto += ch;
            if (emAspas && ch == '"') emAspas = false;
            // Comments nest, so "(a (b) c)" is skipped whole.
            if (comentario > 0) comentario += ch == '(' ? 1 : ch == ')' ? -1 : 0;
            continue;
        }
        if (emAngular) {
            if (ch == '>') emAngular = false;
            else angular += ch;
            continue;
        }
        switch (ch) {
        case '"': emAspas = true; texto += ch; break;
        case '(': comentario = 1; break;
        // A later <...> in the same mailbox replaces an earlier one. The display text before it is
        // ignored at fechar.
        case '<': emAngular = temAngular = true; angular.clear(); break;
        case ',': fechar(); break;
        // A colon or semicolon outside quotes, comments and brackets abandons the whole list, so
        // campoFrom leaves endereco unset.
        case ':': case ';': return std::nullopt;  // a group names no sender
        default: texto += ch;
        }
    }
    fechar();
    return out;
}
}  // namespace

CampoFrom campoFrom(const QByteArray& cabecalho) {
    CampoFrom f;
    f.valor = valorDoCampo(cabecalho, f.presente);
    const auto lista = f.presente ? enderecos(f.valor) : std::nullopt;
    if (lista && lista->size() == 1) f.endereco = lista->first();
    return f;
}
