#pragma once
// Reading "[Section]" / "key=value" files and Thunderbird's prefs.js, as the clients write them.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include "platform/ini_file.h"

// A file under the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
QString emConfig(const QString& caminho);

// user_pref("name", value); lines: strings unquoted, numbers and booleans as written.
QMap<QByteArray, QByteArray> lerPrefs(const QByteArray& texto);
// A string value as prefs.js writes it, quotes included.
QByteArray textoPrefs(const QByteArray& valor);
