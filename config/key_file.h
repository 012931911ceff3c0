#pragma once
// Reading "[Section]" / "key=value" files and Thunderbird's prefs.js, as the clients write them.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A file under the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
QString emConfig(const QString& caminho);
// A client's whole file; empty when it cannot be read.
QByteArray lerTudo(const QString& ficheiro);

struct SeccaoIni {
    QByteArray nome;
    QMap<QByteArray, QByteArray> valores;
};

// The sections in file order; a key is taken as written, its value trimmed.
QList<SeccaoIni> lerIni(const QByteArray& texto);
const SeccaoIni* seccao(const QList<SeccaoIni>& s, const QByteArray& nome);

// user_pref("name", value); lines: strings unquoted, numbers and booleans as written.
QMap<QByteArray, QByteArray> lerPrefs(const QByteArray& texto);
// A string value as prefs.js writes it, quotes included.
QByteArray textoPrefs(const QByteArray& valor);
