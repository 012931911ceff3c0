#include "relay/credenciais.h"

#include <QList>

namespace {
bool fimDeLinha(char c) { return c == '\r' || c == '\n'; }
// A space, a tab, or any other control byte: a server may read any of them as a separator.
bool branco(char c) { return !fimDeLinha(c) && (static_cast<unsigned char>(c) <= ' ' || c == 0x7f); }

// The line's words, at most n of them; only the first line of the bytes is looked at.
QList<QByteArrayView> palavras(QByteArrayView line, int n) {
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (out.size() < n) {
        while (i < line.size() && branco(line[i])) ++i;
        const qsizetype inicio = i;
        while (i < line.size() && !branco(line[i]) && !fimDeLinha(line[i])) ++i;
        if (i == inicio) break;
        out.append(line.sliced(inicio, i - inicio));
    }
    return out;
}
}  // namespace

bool linhaAuth(QByteArrayView line) {
    const QList<QByteArrayView> w = palavras(line, 1);
    return !w.isEmpty() && w[0].compare("AUTH", Qt::CaseInsensitive) == 0;
}

QByteArray mecanismoAuth(QByteArrayView line) {
    const QList<QByteArrayView> w = palavras(line, 2);
    if (w.size() < 2 || w[0].compare("AUTH", Qt::CaseInsensitive) != 0) return {};
    return w[1].toByteArray().toUpper();
}

bool respostaInicial(QByteArrayView line) { return linhaAuth(line) && palavras(line, 3).size() == 3; }

bool mecanismoOAuth(const QByteArray& mecanismo) { return mecanismo == "XOAUTH2" || mecanismo == "OAUTHBEARER"; }

QByteArray authMascarada(QByteArrayView line) {
    static const QList<QByteArray> conhecidos{"LOGIN", "PLAIN", "CRAM-MD5", "DIGEST-MD5", "XOAUTH2", "OAUTHBEARER",
                                              "SCRAM-SHA-1", "SCRAM-SHA-256", "GSSAPI", "NTLM", "EXTERNAL", "ANONYMOUS"};
    const QByteArray m = mecanismoAuth(line);
    return conhecidos.contains(m) ? "AUTH " + m + ' ' + kMascara : "AUTH " + kMascara;
}
