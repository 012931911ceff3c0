/*
 * Keeps the relay's redirected accounts as numbered sub-keys under kChaveContas in the current
 * user's store, each field a UTF-8 REG_SZ value. loja picks the store; lerTextoUtf8 and
 * gravarTextoUtf8 read and write single texts through it. contasRedireccionadas lists every
 * account in number order, and the lookups scan that list. gravarContaRedireccionada writes all
 * seven fields inside one begin and commit. The "Anterior" field is a text built by
 * escreverAnteriores and read back by lerAnteriores.
 */
#include "platform/relay_accounts.h"

#include <QFile>
#include <algorithm>

namespace {
const QString kChave = QStringLiteral("Chave");

RegistryStore* loja(Hive hive) {
    // Null for a local-machine store whose file is absent, or for any store that did not open, so
    // readers get empty text and writers return false.
    if (hive == Hive::LocalMachine && !QFile::exists(RegistryStore::fileFor(hive))) return nullptr;
    RegistryStore& s = RegistryStore::of(hive, hive == Hive::CurrentUser);
    return s.isOpen() ? &s : nullptr;
}

QString texto(const QString& numero, const char* nome) {
    return lerTextoUtf8(Hive::CurrentUser, kChaveContas + QLatin1Char('\\') + numero, QString::fromLatin1(nome));
}

ContaRedireccionada lerConta(const QString& numero) {
    ContaRedireccionada c;
    c.numero = numero;
    c.chave = texto(numero, "Chave");
    c.cliente = texto(numero, "Cliente");
    // Lower-cased and split with empty parts dropped: "A@x;;b@y" gives ["a@x", "b@y"].
    c.remetentes = texto(numero, "Remetentes").toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    c.endereco = texto(numero, "Endereco SMTP");
    // Anything that is not a number from 1 to 65535 becomes 25: "abc" and "70000" give 25, and "
    // 587 " gives 587.
    const uint porta = texto(numero, "Porta SMTP").trimmed().toUInt();
    c.porta = porta >= 1 && porta <= 65535 ? quint16(porta) : quint16(25);
    c.seguranca = texto(numero, "Seguranca SMTP");
    c.anterior = texto(numero, "Anterior");
    return c;
}
}  // namespace

QString lerTextoUtf8(Hive hive, const QString& chave, const QString& nome) {
    RegistryStore* s = loja(hive);
    const auto v = s ? s->value(chave, nome) : std::nullopt;
    if (!v || v->type != REG_SZ) return {};
    // Only REG_SZ counts, and the data stops at its first NUL: the bytes "abc\0" read as "abc".
    const qsizetype nul = v->data.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? v->data : v->data.left(nul));
}

bool gravarTextoUtf8(const QString& chave, const QString& nome, const QString& texto) {
    RegistryStore* s = loja(Hive::CurrentUser);
    return s && s->setValue(chave, {nome, REG_SZ, texto.toUtf8()});
}

QList<ContaRedireccionada> contasRedireccionadas() {
    // With no user store file there are no accounts, and loja is never called, so no store is
    // opened just to list.
    RegistryStore* s = QFile::exists(RegistryStore::fileFor(Hive::CurrentUser)) ? loja(Hive::CurrentUser) : nullptr;
    QStringList numeros = s ? s->subKeys(kChaveContas).value_or(QStringList{}) : QStringList{};
    // Numeric order, so "10" comes after "9"; a name that is not a number sorts as 0.
    std::sort(numeros.begin(), numeros.end(), [](const QString& a, const QString& b) { return a.toUInt() < b.toUInt(); });
    QList<ContaRedireccionada> contas;
    for (const QString& n : numeros) contas.append(lerConta(n));
    return contas;
}

std::optional<ContaRedireccionada> contaRedireccionada(const QString& chave) {
    // Reads every account on each call; the first by number with this key wins.
    for (const ContaRedireccionada& c : contasRedireccionadas())
        if (c.chave == chave) return c;
    return std::nullopt;
}

std::optional<ContaRedireccionada> contaDoRemetente(const QList<ContaRedireccionada>& contas, const QByteArray& remetente) {
    const QString r = QString::fromUtf8(remetente).toLower();
    if (r.isEmpty()) return std::nullopt;
    for (const ContaRedireccionada& c : contas)
        if (c.remetentes.contains(r) && !c.endereco.isEmpty()) return c;
    return std::nullopt;
}

std::optional<ContaRedireccionada> contaDoRemetente(const QByteArray& remetente) {
    return contaDoRemetente(contasRedireccionadas(), remetente);
}

bool gravarContaRedireccionada(ContaRedireccionada& c) {
    RegistryStore* s = loja(Hive::CurrentUser);
    if (!s) return false;
    // A new number is one above the largest present: sub-keys "1" and "3" give "4", and gaps are
    // never reused. c.numero is set even if the write that follows fails.
    if (c.numero.isEmpty()) {
        uint maior = 0;
        for (const QString& n : s->subKeys(kChaveContas).value_or(QStringList{})) maior = std::max(maior, n.toUInt());
        c.numero = QString::number(maior + 1);
    }
    const QString k = kChaveContas + QLatin1Char('\\') + c.numero;
    const QList<std::pair<const char*, QString>> valores = {
        {"Chave", c.chave}, {"Cliente", c.cliente}, {"Remetentes", c.remetentes.join(QLatin1Char(';')).toLower()},
        {"Endereco SMTP", c.endereco}, {"Porta SMTP", QString::number(c.porta)}, {"Seguranca SMTP", c.seguranca},
        {"Anterior", c.anterior}};
    // All fields go in one transaction; the first value that fails rolls it back.
    if (!s->begin()) return false;
    for (const auto& [nome, valor] : valores) {
        if (!s->setValue(k, {QString::fromLatin1(nome), REG_SZ, valor.toUtf8()})) {
            s->rollback();
            return false;
        }
    }
    return s->commit();
}

bool apagarContaRedireccionada(const QString& numero) {
    RegistryStore* s = loja(Hive::CurrentUser);
    return s && s->deleteTree(kChaveContas + QLatin1Char('\\') + numero);
}

namespace {
// Only letters, digits and "-._~" stay as they are, so the result is plain ASCII with no spaces or
// line breaks.
QByteArray campo(const QByteArray& b) { return b.toPercentEncoding(); }
}  // namespace

QString escreverAnteriores(const QList<LinhaAnterior>& linhas) {
    QList<QByteArray> partes;
    for (const LinhaAnterior& l : linhas) {
        QByteArray p = campo(l.ficheiro.toUtf8()) + ' ' + campo(l.seccao) + ' ' + campo(l.chave);
        // Written whenever linha is set, even when it is empty: the trailing space then yields a
        // fourth, empty field, so an empty line and no line read back differently.
        if (l.linha) p += ' ' + campo(*l.linha);
        partes << p;
    }
    return QString::fromLatin1(partes.join('\n'));
}

QList<LinhaAnterior> lerAnteriores(const QString& texto) {
    QList<LinhaAnterior> linhas;
    for (const QByteArray& p : texto.toLatin1().split('\n')) {
        const QList<QByteArray> f = p.split(' ');
        // Lines with fewer than three fields are skipped, so empty text reads back as an empty
        // list.
        if (f.size() < 3) continue;
        LinhaAnterior l{QString::fromUtf8(QByteArray::fromPercentEncoding(f[0])), QByteArray::fromPercentEncoding(f[1]),
                        QByteArray::fromPercentEncoding(f[2]), std::nullopt};
        if (f.size() > 3) l.linha = QByteArray::fromPercentEncoding(f[3]);
        linhas << l;
    }
    return linhas;
}
