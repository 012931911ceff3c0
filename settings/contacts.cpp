/*
 * Stores each contact as a sub-key named by its address under the contacts key, holding the values
 * Nome and ZARP; every function refuses an empty address or one with a backslash before building
 * that path.
 */
#include "settings/contacts.h"

namespace {
// A "\" would make the address a path of several keys.
bool validKeyName(const QString& email) {
    return !email.isEmpty() && !email.contains(QLatin1Char('\\'));
}

QString keyOf(const QString& email) { return kChaveContactos + QLatin1Char('\\') + email; }
}  // namespace

void criarContacto(const Contacto& c) {
    // An unusable address is alerted as a key-creation error, while gravarContacto called alone
    // skips it without a word.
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

std::optional<Contacto> lerContacto(const QString& email) {
    // A missing key, or a key with no values, yields "" here and so counts as no contact.
    if (procurarContacto(email).isEmpty()) return std::nullopt;
    const QString chave = keyOf(email);
    return Contacto{lerValor(Hive::CurrentUser, chave, QStringLiteral("Nome")), email,
                    lerValor(Hive::CurrentUser, chave, QStringLiteral("ZARP"))};
}

QString opcaoContacto(const QString& email) {
    const std::optional<Contacto> c = lerContacto(email);
    return c ? c->opcao : QString();
}

QStringList listarContactos() {
    // Names come as ";a;b": the split gives "", "a", "b" and removeFirst drops the leading ""; a
    // missing key gives "", so the result is empty.
    QStringList items = listarChaves(Hive::CurrentUser, kChaveContactos).split(QLatin1Char(';'));
    items.removeFirst();
    return items;
}

long apagarContacto(const QString& email) {
    if (!validKeyName(email)) return kRegNotFound;
    return apagarChave(Hive::CurrentUser, keyOf(email));
}
