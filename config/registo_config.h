#pragma once
// The assistant's own registry procedures: texts, numbers and the binary texts of the
// messaging profiles, on the same store the relay uses.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/registry_store.h"

namespace cfg {
inline const QString kChaveZarp = QStringLiteral("Software\\OSTRALINE\\ZARP Plug-in");

// Failed text writes are told here (a message box in the window).
void setAlerta(std::function<void(const QString&)> alerta);

// While one lives, a failed write throws RunError (75 and the store's reason) instead of
// being told and passed over: a step that writes several values stops at the first that fails.
class EscritaEstrita {
public:
    EscritaEstrita();
    ~EscritaEstrita();
    EscritaEstrita(const EscritaEstrita&) = delete;
    EscritaEstrita& operator=(const EscritaEstrita&) = delete;
};

QString lerValor(Hive hive, const QString& chave, const QString& nome, const QString& omissao = {});
void gravarValor(Hive hive, const QString& chave, const QString& nome, const QString& texto);
// A text that may hold any character (a path): UTF-8, never through the one-byte code page.
void gravarValorUtf8(const QString& chave, const QString& nome, const QString& texto);
// The sub-keys' names, in the store's order; empty when the key cannot be opened.
QStringList listarChaves(Hive hive, const QString& chave);
quint32 lerDword(const QString& chave, const QString& nome, quint32 omissao);
void gravarDword(const QString& chave, const QString& nome, quint32 n);
// UTF-16LE with a closing zero unit, read a low byte per unit as a Windows-1252 letter.
QString lerTextoBinario(const QString& chave, const QString& nome);
void gravarTextoBinario(const QString& chave, const QString& nome, const QString& texto);
void apagarValor(const QString& chave, const QString& nome);
}  // namespace cfg
