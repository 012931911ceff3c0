/*
 * Builds the manual's URL from the machine-wide web address and opens it through a replaceable
 * static opener, which by default is the desktop's URL handler.
 */
#include "ui/help.h"

#include <QDesktopServices>

#include "platform/manual_page.h"
#include "settings/registo.h"

namespace {
std::function<void(const QUrl&)>& abridor() {
    static std::function<void(const QUrl&)> f = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return f;
}
}  // namespace

QUrl paginaAjuda() { return paginaManual(lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Endereco Web"))); }

void abrirAjuda() { abridor()(paginaAjuda()); }

void setAbridorAjuda(std::function<void(const QUrl&)> f) { abridor() = std::move(f); }
