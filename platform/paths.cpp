/*
 * Builds the program's per-user folder paths from the XDG environment variables, using folders
 * under the home directory when a variable is unset or empty.
 */
#include "platform/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString envOr(const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}
}  // namespace

QString Paths::userConfigFolder() {
    return envOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")) +
           QStringLiteral("/Ostraline");
}

QString Paths::userDataFolder() {
    return envOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")) +
           QStringLiteral("/Ostraline/ZARP Plug-in");
}

QString Paths::documentsLogFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When Qt reports no writable documents location, a Documents folder under the home directory
    // stands in.
    if (docs.isEmpty()) docs = QDir::homePath() + QStringLiteral("/Documents");
    return docs + QStringLiteral("/ZARP Plug-in");
}

QString Paths::instanceLockFile() { return userConfigFolder() + QStringLiteral("/zarpp.lock"); }
