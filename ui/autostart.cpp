/*
 * Finds this user's XDG autostart entry, tells whether it exists, and writes or removes it.
 * definirArranque returns an empty string on success, otherwise a message naming the path that
 * failed.
 */
#include "ui/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {
// An Exec argument quoted the way desktop entries quote one.
QString argumento(QString s) {
    // % is always doubled first, because the desktop entry format reads a lone % as a field code.
    // The argument is left bare unless it holds one of these characters. Example: /usr/bin/zarpp
    // stays as it is, while /opt/my app/zarpp becomes "/opt/my app/zarpp".
    static const QString reservados = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    s.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (std::none_of(s.begin(), s.end(), [](QChar c) { return reservados.contains(c); })) return s;
    QString q;
    for (const QChar c : s) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') q += u'\\';
        q += c;
    }
    return u'"' + q + u'"';
}
}  // namespace

QString entradaArranque() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    const QString base = xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QFile::decodeName(xdg);
    return base + QStringLiteral("/autostart/zarpp.desktop");
}

bool arranqueActivo() { return QFileInfo::exists(entradaArranque()); }

QString definirArranque(bool activo, const QString& programa) {
    const QString f = entradaArranque();
    // Switching off an entry that is not there counts as done.
    if (!activo) return !QFileInfo::exists(f) || QFile::remove(f) ? QString() : QStringLiteral("Não foi possível apagar ") + f;
    if (!QDir().mkpath(QFileInfo(f).absolutePath())) return QStringLiteral("Não foi possível criar ") + QFileInfo(f).absolutePath();
    const QString texto = QStringLiteral(
        "[Desktop Entry]\nType=Application\nName=ZARP Plug-in\nComment=Starts the ZARP mail relay at log-in\n"
        "Exec=%1\nIcon=zarpp\nTerminal=false\nX-GNOME-Autostart-enabled=true\n").arg(argumento(programa));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry in place.
    QSaveFile s(f);
    if (!s.open(QIODevice::WriteOnly) || s.write(texto.toUtf8()) < 0 || !s.commit()) return QStringLiteral("Não foi possível escrever ") + f;
    return {};
}
