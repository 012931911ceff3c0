/*
 * Wraps RegistryStore: values are written as REG_SZ in UTF-8 and read back up to their first NUL.
 * Failed writes and key creations go to the alert sink, which drops them until setRegistoAlert
 * installs one.
 */
#include "settings/registo.h"

namespace {
constexpr qsizetype kDataBuffer = 2000;  // bytes of data one enumerated value may hold

std::function<void(const QString&)>& alertSink() {
    static std::function<void(const QString&)> sink;
    return sink;
}


QByteArray cutAtNul(const QByteArray& data) {
    const qsizetype nul = data.indexOf('\0');
    return nul < 0 ? data : data.left(nul);
}
}  // namespace

void setRegistoAlert(std::function<void(const QString&)> sink) { alertSink() = std::move(sink); }

void alertarRegisto(const QString& text) {
    if (alertSink()) alertSink()(text);
}

QString lerValor(Hive hive, const QString& chave, const QString& nome, const QString& omissao) {
    const auto v = RegistryStore::of(hive).value(chave, nome);
    if (!v || v->type != REG_SZ) return omissao;
    return QString::fromUtf8(cutAtNul(v->data));
}

void gravarValor(Hive hive, const QString& chave, const QString& nome, const QString& texto) {
    if (!RegistryStore::of(hive).setValue(chave, {nome, REG_SZ, texto.toUtf8()}))
        alertarRegisto(kErroRegistar);
}

void criarChave(Hive hive, const QString& chave) {
    if (!RegistryStore::of(hive).createKey(chave)) alertarRegisto(kErroCriarChave);
}

long apagarChave(Hive hive, const QString& chave) { return RegistryStore::of(hive).deleteKey(chave); }

QString listarValores(Hive hive, const QString& chave, const QString& nomeChave) {
    // chave is joined straight to nomeChave, so callers add the separating backslash themselves.
    const auto values = RegistryStore::of(hive).values(chave + nomeChave);
    if (!values) return {};
    QString out;
    for (const RegValue& v : *values) {
        // A value longer than kDataBuffer is left out entirely, not cut.
        if (v.data.size() > kDataBuffer) continue;
        // Values Ana and Sempre give NUL Ana NUL Sempre; anything after a NUL inside a value is
        // dropped.
        out += QChar(u'\0') + QString::fromUtf8(cutAtNul(v.data));
    }
    return out;
}

QString listarChaves(Hive hive, const QString& chave) {
    const auto keys = RegistryStore::of(hive).subKeys(chave);
    if (!keys) return {};
    QString out;
    // Sub-keys a and b give ";a;b"; a missing key or one without sub-keys gives "".
    for (const QString& k : *keys) out += QLatin1Char(';') + k;
    return out;
}
