#include "config/key_file.h"

#include <QDir>
#include <QFile>

QString emConfig(const QString& caminho) {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    return (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(xdg)) + QLatin1Char('/') + caminho;
}

QByteArray lerTudo(const QString& ficheiro) {
    QFile f(ficheiro);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<SeccaoIni> lerIni(const QByteArray& texto) {
    QList<SeccaoIni> s;
    for (const QByteArray& l : texto.split('\n')) {
        const QByteArray t = l.trimmed();
        if (t.startsWith('[') && t.endsWith(']')) {
            s.append({t.mid(1, t.size() - 2), {}});
            continue;
        }
        const qsizetype igual = t.indexOf('=');
        if (s.isEmpty() || igual <= 0 || t.startsWith('#') || t.startsWith(';')) continue;
        s.last().valores.insert(t.left(igual).trimmed(), t.mid(igual + 1).trimmed());
    }
    return s;
}

const SeccaoIni* seccao(const QList<SeccaoIni>& s, const QByteArray& nome) {
    for (const SeccaoIni& x : s)
        if (x.nome == nome) return &x;
    return nullptr;
}

QMap<QByteArray, QByteArray> lerPrefs(const QByteArray& texto) {
    QMap<QByteArray, QByteArray> p;
    for (const QByteArray& l : texto.split('\n')) {
        const QByteArray t = l.trimmed();
        if (!t.startsWith("user_pref(\"") || !t.endsWith(");")) continue;
        const qsizetype fecho = t.indexOf("\",", 11);
        if (fecho < 0) continue;
        QByteArray v = t.mid(fecho + 2, t.size() - fecho - 4).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
            v = v.mid(1, v.size() - 2);
            v.replace("\\\"", "\"");
            v.replace("\\\\", "\\");
        }
        p.insert(t.mid(11, fecho - 11), v);
    }
    return p;
}

QByteArray textoPrefs(const QByteArray& valor) {
    QByteArray v = valor;
    v.replace("\\", "\\\\");
    v.replace("\"", "\\\"");
    return '"' + v + '"';
}
