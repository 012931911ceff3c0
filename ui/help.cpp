#include "ui/help.h"

#include <QDesktopServices>

#include "settings/registo.h"

namespace {
const QString kEnderecoWebOmissao = QStringLiteral("https://zarp.ostraline.pt");

std::function<void(const QUrl&)>& abridor() {
    static std::function<void(const QUrl&)> f = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return f;
}
}  // namespace

QUrl paginaAjuda() {
    QString base = lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Endereco Web"), kEnderecoWebOmissao);
    if (base.isEmpty()) base = kEnderecoWebOmissao;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + QStringLiteral("/site/base/usermanual_windows.html"));
}

void abrirAjuda() { abridor()(paginaAjuda()); }

void setAbridorAjuda(std::function<void(const QUrl&)> f) { abridor() = std::move(f); }
