#include "settings/contacts.h"

namespace {
// A "\" would make the address a path of several keys.
bool validKeyName(const QString& email) {
    return !email.isEmpty() && !email.contains(QLatin1Char('\\'));
}

QString keyOf(const QString& email) { return kChaveContactos + QLatin1Char('\\') + email; }
}  // namespace

void criarContacto(const Contacto& c) {
    if (!validKeyName(c.email)) return alertarRegisto(kErroCriarChave);
    criarChave(Hive::CurrentUser, keyOf(c.email));
    gravarContacto(c);
}

void gravarContacto(const Contacto& c) {
    if (!validKeyName(c.email)) return;
    gravarValor(Hive::CurrentUser, keyOf(c.email), QStringLiteral("Nome"), c.nome);
    gravarValor(Hive::CurrentUser, keyOf(c.email), QStringLiteral("ZARP"), c.opcao);
}

QString procurarContacto(const QString& email) {
    if (!validKeyName(email)) return {};
    return listarValores(Hive::CurrentUser, kChaveContactos + QLatin1Char('\\'), email);
}

QString opcaoContacto(const QString& email) {
    const QStringList items = procurarContacto(email).split(QChar(u'\0'));
    return items.size() > 2 ? items[2] : QString();
}

QStringList listarContactos() {
    QStringList items = listarChaves(Hive::CurrentUser, kChaveContactos).split(QLatin1Char(';'));
    items.removeFirst();
    return items;
}

long apagarContacto(const QString& email) {
    if (!validKeyName(email)) return kRegNotFound;
    return apagarChave(Hive::CurrentUser, keyOf(email));
}
