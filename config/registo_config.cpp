/*
 * Reads and writes typed values in the current-user and machine stores. Reads never create a
 * store, and they give the default on any missing or mistyped value. Writes go through escrita:
 * inside an EscritaEstrita stretch a failed write throws RunError, outside it returns false, and
 * text writes then call the alert set by setAlerta, if any.
 */
#include "config/registo_config.h"

#include <QFile>
#include <QtEndian>

#include "platform/ansi.h"
#include "platform/run_error.h"

namespace cfg {
namespace {
std::function<void(const QString&)>& alerta() {
    static std::function<void(const QString&)> a;
    return a;
}

RegistryStore& utilizador() { return RegistryStore::of(Hive::CurrentUser, true); }

// Counts the live EscritaEstrita objects; each constructor adds one and its destructor takes it
// off, so strictness lasts while any is alive, nested ones included.
int& estritas() {
    static int n = 0;
    return n;
}

// A write that failed: thrown inside a strict stretch, else false for the caller to tell.
bool escrita(bool feita, RegistryStore& s) {
    if (!feita && estritas() > 0) throw RunError{75, s.lastError()};
    return feita;
}

// Looking at a store that does not exist yet must not create it.
bool existe(Hive hive) { return QFile::exists(RegistryStore::fileFor(hive)); }
}  // namespace

void setAlerta(std::function<void(const QString&)> a) { alerta() = std::move(a); }

EscritaEstrita::EscritaEstrita() { ++estritas(); }
EscritaEstrita::~EscritaEstrita() { --estritas(); }

QString lerValor(Hive hive, const QString& chave, const QString& nome, const QString& omissao) {
    if (!existe(hive)) return omissao;
    const auto v = RegistryStore::of(hive).value(chave, nome);
    if (!v || v->type != REG_SZ) return omissao;
    // Text stops at the first NUL, so a stored terminator is not read as a character.
    const qsizetype nul = v->data.indexOf('\0');
    return fromAnsi(nul < 0 ? v->data : v->data.left(nul));
}

void gravarValor(Hive hive, const QString& chave, const QString& nome, const QString& texto) {
    RegistryStore& s = RegistryStore::of(hive, true);
    if (escrita(s.setValue(chave, {nome, REG_SZ, toAnsi(texto)}), s)) return;
    if (alerta()) alerta()(QStringLiteral("ERRO no registo ao REGISTAR o Estado!"));
}

void gravarValorUtf8(const QString& chave, const QString& nome, const QString& texto) {
    if (escrita(utilizador().setValue(chave, {nome, REG_SZ, texto.toUtf8()}), utilizador())) return;
    if (alerta()) alerta()(QStringLiteral("ERRO no registo ao REGISTAR o Estado!"));
}

QStringList listarChaves(Hive hive, const QString& chave) {
    if (!existe(hive)) return {};
    return RegistryStore::of(hive).subKeys(chave).value_or(QStringList{});
}

quint32 lerDword(const QString& chave, const QString& nome, quint32 omissao) {
    if (!existe(Hive::CurrentUser)) return omissao;
    const auto v = RegistryStore::of(Hive::CurrentUser).value(chave, nome);
    // Only a four-byte DWORD counts, read little-endian: bytes 19 00 00 00 give 25.
    if (!v || v->type != REG_DWORD || v->data.size() != 4) return omissao;
    return qFromLittleEndian<quint32>(v->data.constData());
}

void gravarDword(const QString& chave, const QString& nome, quint32 n) {
    QByteArray d(4, '\0');
    qToLittleEndian(n, d.data());
    escrita(utilizador().setValue(chave, {nome, REG_DWORD, d}), utilizador());
}

QString lerTextoBinario(const QString& chave, const QString& nome) {
    if (!existe(Hive::CurrentUser)) return {};
    const auto v = RegistryStore::of(Hive::CurrentUser).value(chave, nome);
    if (!v) return {};
    QByteArray baixos;
    // Each two-byte unit gives its first byte, up to a 00 00 pair or the data's end; an odd last
    // byte is dropped.
    for (qsizetype i = 0; i + 1 < v->data.size(); i += 2) {
        if (v->data[i] == '\0' && v->data[i + 1] == '\0') break;
        baixos.append(v->data[i]);
    }
    return fromAnsi(baixos);
}

void gravarTextoBinario(const QString& chave, const QString& nome, const QString& texto) {
    QByteArray d;
    // Each code-page byte is followed by a zero, and two zero bytes end the value: "ab" becomes 61
    // 00 62 00 00 00, the form lerTextoBinario reads back.
    for (const char c : toAnsi(texto)) d.append(c).append('\0');
    d.append(2, '\0');
    escrita(utilizador().setValue(chave, {nome, REG_BINARY, d}), utilizador());
}

void apagarValor(const QString& chave, const QString& nome) { utilizador().deleteValue(chave, nome); }
}  // namespace cfg
