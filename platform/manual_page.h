#pragma once
// The on-line user manual's page under the service's web address ("Endereco Web", machine-wide);
// the default address when none is set.
#include <QUrl>

inline QUrl paginaManual(QString base) {
    if (base.trimmed().isEmpty()) base = QStringLiteral("https://zarp.ostraline.pt");
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + QStringLiteral("/site/base/usermanual_windows.html"));
}
