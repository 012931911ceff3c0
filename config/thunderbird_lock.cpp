#include "config/thunderbird_lock.h"

#include <QDir>

#include "config/key_file.h"

namespace {
// An autoconfig file is often written with every byte shifted by 13, as Thunderbird reads it.
QByteArray claro(const QByteArray& texto) {
    if (texto.contains("Pref(")) return texto;
    QByteArray t = texto;
    for (char& c : t) c = char(uchar(c) - 13);
    return t;
}

QStringList ficheirosDe(const QString& pasta) {
    QStringList f;
    const QDir raiz(pasta);
    for (const QString& n : raiz.entryList({QStringLiteral("*.cfg")}, QDir::Files)) f << raiz.filePath(n);
    for (const QString& sub : {QStringLiteral("defaults/pref"), QStringLiteral("pref")}) {
        const QDir d(raiz.filePath(sub));
        for (const QString& n : d.entryList({QStringLiteral("*.js")}, QDir::Files)) f << d.filePath(n);
    }
    return f;
}
}  // namespace

QStringList pastasThunderbird() {
    const QByteArray outras = qgetenv("ZARP_THUNDERBIRD_DIRS");
    if (!outras.isEmpty()) return QString::fromLocal8Bit(outras).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return {QStringLiteral("/usr/lib/thunderbird"), QStringLiteral("/usr/lib64/thunderbird"), QStringLiteral("/opt/thunderbird"),
            QStringLiteral("/usr/local/lib/thunderbird"), QStringLiteral("/etc/thunderbird")};
}

QString prefTrancada(const QByteArray& pref) {
    for (const QString& pasta : pastasThunderbird()) {
        for (const QString& f : ficheirosDe(pasta)) {
            const QByteArray texto = claro(lerTudo(f));
            for (const QByteArray& l : texto.split('\n')) {
                const QByteArray t = l.simplified().replace(" ", "");
                if (t.startsWith("lockPref(\"" + pref + "\"") || t.startsWith("lockPref('" + pref + "'")) return f;
            }
        }
    }
    return {};
}
