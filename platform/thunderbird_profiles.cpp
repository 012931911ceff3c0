/*
 * Finds Thunderbird profile folders by reading profiles.ini under three roots in the home folder,
 * ordering each root's profiles by preference and merging the roots with duplicates dropped.
 */
#include "platform/thunderbird_profiles.h"

#include <QDir>

#include "platform/ini_file.h"

namespace {
QStringList raizes() {
    const QString h = QDir::homePath();
    return {h + QStringLiteral("/.thunderbird"), h + QStringLiteral("/.var/app/org.mozilla.Thunderbird/.thunderbird"),
            h + QStringLiteral("/snap/thunderbird/common/.thunderbird")};
}

QString pastaPerfil(const QString& raiz, const SeccaoIni& s) {
    const QString path = QString::fromUtf8(s.valores.value("Path"));
    // Path is joined to the root unless IsRelative is present and not "1", so a missing IsRelative
    // counts as relative.
    return s.valores.value("IsRelative", "1") == "1" ? raiz + QLatin1Char('/') + path : path;
}

// The install's default first, then Default=1, then the others in file order.
QStringList perfisDe(const QString& raiz) {
    const QList<SeccaoIni> ini = lerIni(lerTudo(raiz + QStringLiteral("/profiles.ini")));
    QStringList instalacao, omissao, outros;
    for (const SeccaoIni& s : ini) {
        // Install sections name the profile an install uses; their Default value is always joined
        // to the root as a relative path.
        if (s.nome.startsWith("Install") && s.valores.contains("Default"))
            instalacao << raiz + QLatin1Char('/') + QString::fromUtf8(s.valores.value("Default"));
    }
    for (const SeccaoIni& s : ini) {
        if (!s.nome.startsWith("Profile") || !s.valores.contains("Path")) continue;
        const QString p = QDir::cleanPath(pastaPerfil(raiz, s));
        if (instalacao.contains(p)) continue;
        (s.valores.value("Default") == "1" ? omissao : outros) << p;
    }
    for (QString& p : instalacao) p = QDir::cleanPath(p);
    return instalacao + omissao + outros;
}
}  // namespace

QStringList perfisThunderbird() {
    QStringList perfis;
    // Roots are read in order, so a folder found under two roots keeps the place where it was
    // first found.
    for (const QString& raiz : raizes())
        for (const QString& p : perfisDe(raiz))
            if (!perfis.contains(p)) perfis << p;
    return perfis;
}
