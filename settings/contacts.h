#pragma once
// The contact store: one key per recipient address with a name and a sending option.
#include <QString>
#include <QStringList>
#include <optional>

#include "settings/registo.h"

inline const QString kChaveContactos = kChaveZarp + QStringLiteral("\\Contactos");
inline const QString kSempre = QStringLiteral("Sempre");
inline const QString kNunca = QStringLiteral("Nunca");
inline const QString kPerguntar = QStringLiteral("Perguntar");

struct Contacto {
    QString nome;
    QString email;
    QString opcao;
};

void criarContacto(const Contacto& c);
void gravarContacto(const Contacto& c);
// The contact's values as listarValores gives them: NUL, name, NUL, option; "" when unknown.
QString procurarContacto(const QString& email);
// The contact's name and option, read by their value names; nullopt when the address is not a contact.
std::optional<Contacto> lerContacto(const QString& email);
// The option of a contact ("" when the address is not a contact or has no option).
QString opcaoContacto(const QString& email);
QStringList listarContactos();
long apagarContacto(const QString& email);
