#pragma once
// The registry procedures of the program: every setting and contact goes through here.
#include <QString>
#include <functional>

#include "platform/registry_store.h"

inline const QString kChaveZarp = QStringLiteral("Software\\Ostraline\\ZARP Plug-in");

// Where the failure messages of the writes go (a message box, or a test's record).
void setRegistoAlert(std::function<void(const QString& text)> alert);

void alertarRegisto(const QString& text);

inline const QString kErroRegistar = QStringLiteral("ERRO no registo ao REGISTAR o Estado!");
inline const QString kErroCriarChave = QStringLiteral("ERRO no registo ao Criar Chave!");

// A REG_SZ value up to its first NUL; the default for anything else.
QString lerValor(Hive hive, const QString& chave, const QString& nome, const QString& omissao = {});
void gravarValor(Hive hive, const QString& chave, const QString& nome, const QString& texto);
void criarChave(Hive hive, const QString& chave);
long apagarChave(Hive hive, const QString& chave);
// NUL + data for each value of chave + nomeChave, in creation order; "" when the key is missing.
QString listarValores(Hive hive, const QString& chave, const QString& nomeChave);
// ";" + name for each sub-key, in creation order.
QString listarChaves(Hive hive, const QString& chave);
