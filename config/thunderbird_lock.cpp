/*
 * Searches every Thunderbird installation folder for a file that locks a given pref and returns
 * the first one found. ficheirosDe gathers a folder's top-level *.cfg files, its two policies.json
 * locations and the *.js files of defaults/pref and pref. prefTrancada then scans JSON files as
 * plain text. It reads the other files line by line for lockPref with either quote style, after
 * claro has undone the byte shift where needed.
 */
#include "config/thunderbird_lock.h"

#include <QDir>
#include <QFile>

#include "config/key_file.h"

namespace {
// An autoconfig file is often written with every byte shifted by 13, as Thunderbird reads it.
QByteArray claro(const QByteArray& texto) {
    // Text that already holds a plain Pref( call is taken as unshifted. Anything else has 13
    // subtracted from each byte, so 'q' (113) becomes 'd' (100).
    if (texto.contains("Pref(")) return texto;
    QByteArray t = texto;
    for (char& c : t) c = char(uchar(c) - 13);
    return t;
}

QStringList ficheirosDe(const QString& pasta) {
    QStringList f;
    const QDir raiz(pasta);
    for (const QString& n : raiz.entryList({QStringLiteral("*.cfg")}, QDir::Files)) f << raiz.filePath(n);
    for (const QString& p : {QStringLiteral("distribution/policies.json"), QStringLiteral("policies/policies.json")})
        if (QFile::exists(raiz.filePath(p))) f << raiz.filePath(p);
    for (const QString& sub : {QStringLiteral("defaults/pref"), QStringLiteral("pref")}) {
        const QDir d(raiz.filePath(sub));
        for (const QString& n : d.entryList({QStringLiteral("*.js")}, QDir::Files)) f << d.filePath(n);
    }
    return f;
}
}  // namespace

QStringList pastasThunderbird() {
    const QByteArray outras = qgetenv("ZARP_THUNDERBIRD_DIRS");
    // When set, the variable replaces the built-in list instead of adding to it. Empty pieces, as
    // from "::" or a trailing ":", are dropped.
    if (!outras.isEmpty()) return QString::fromLocal8Bit(outras).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString flatpak = QStringLiteral("/flatpak/app/org.mozilla.Thunderbird/current/active/files/lib/thunderbird");
    return {QStringLiteral("/usr/lib/thunderbird"), QStringLiteral("/usr/lib64/thunderbird"), QStringLiteral("/opt/thunderbird"),
            QStringLiteral("/usr/local/lib/thunderbird"), QStringLiteral("/etc/thunderbird"), QStringLiteral("/var/lib") + flatpak,
            QDir::homePath() + QStringLiteral("/.local/share") + flatpak, QStringLiteral("/snap/thunderbird/current/usr/lib/thunderbird"),
            QStringLiteral("/snap/thunderbird/current/thunderbird")};
}

QString prefTrancada(const QByteArray& pref) {
    for (const QString& pasta : pastasThunderbird()) {
        for (const QString& f : ficheirosDe(pasta)) {
            // A policy that names the pref may lock it: it is not ours to weigh.
            if (f.endsWith(QStringLiteral(".json"))) {
                // A policy file only needs to hold the quoted name anywhere in its text.
                if (lerTudo(f).contains('"' + pref + '"')) return f;
                continue;
            }
            const QByteArray texto = claro(lerTudo(f));
            for (const QByteArray& l : texto.split('\n')) {
                // simplified leaves single spaces and replace then drops them. This way lockPref (
                // "x" , true) matches just like the compact form.
                const QByteArray t = l.simplified().replace(" ", "");
                if (t.contains("lockPref(\"" + pref + "\"") || t.contains("lockPref('" + pref + "'")) return f;
            }
        }
    }
    return {};
}
