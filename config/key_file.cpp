/*
 * Resolves paths under the user's configuration folder, parses Thunderbird's user_pref lines into
 * a map, and quotes a value in prefs.js style.
 */
#include "config/key_file.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <utility>

QString emConfig(const QString& caminho) {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // Example: with XDG_CONFIG_HOME unset and "mailtransports" asked for, the result is the home
    // folder plus "/.config/mailtransports".
    return (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(xdg)) + QLatin1Char('/') + caminho;
}

namespace {
// One user_pref("name", value); line; what follows its ");" (a comment) does not count.
std::optional<std::pair<QByteArray, QByteArray>> prefDaLinha(const QByteArray& linha) {
    const QByteArray t = linha.trimmed();
    // 11 is the length of the user_pref(" prefix, so the search for the name's end starts after
    // it.
    const qsizetype fecho = t.indexOf("\",", 11);
    if (!t.startsWith("user_pref(\"") || fecho < 0) return std::nullopt;
    QByteArray resto = t.mid(fecho + 2).trimmed();
    QByteArray v;
    if (resto.startsWith('"')) {
        qsizetype i = 1;
        for (; i < resto.size() && resto[i] != '"'; ++i) {
            // A backslash takes the next character as written, so \" adds a quote. A string with
            // no closing quote rejects the line.
            if (resto[i] == '\\' && i + 1 < resto.size()) ++i;
            v += resto[i];
        }
        if (i >= resto.size()) return std::nullopt;
        resto = resto.mid(i + 1).trimmed();
    } else {
        // A value that is not a string runs up to the first ')'.
        const qsizetype p = resto.indexOf(')');
        if (p < 0) return std::nullopt;
        v = resto.left(p).trimmed();
        resto = resto.mid(p);
    }
    if (!resto.startsWith(");")) return std::nullopt;
    return std::pair{t.mid(11, fecho - 11), v};
}
}  // namespace

QMap<QByteArray, QByteArray> lerPrefs(const QByteArray& texto) {
    QMap<QByteArray, QByteArray> p;
    for (const QByteArray& l : texto.split('\n'))
        if (const auto pref = prefDaLinha(l)) p.insert(pref->first, pref->second);
    return p;
}

QByteArray textoPrefs(const QByteArray& valor) {
    QByteArray v = valor;
    // Backslashes are doubled first, so the ones added before quotes are not doubled again.
    v.replace("\\", "\\\\");
    v.replace("\"", "\\\"");
    return '"' + v + '"';
}
