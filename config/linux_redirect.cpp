#include "config/linux_redirect.h"

#include <QFile>
#include <QMap>
#include <algorithm>
#include <variant>

#include "config/redirect.h"
#include "config/registo_config.h"
#include "config/safe_edit.h"
#include "platform/relay_accounts.h"

namespace {
using cfg::kChaveZarp;

const QString kRelay = QStringLiteral("127.0.0.1");

QString relay(const QString& nome) { return cfg::lerValor(Hive::CurrentUser, kChaveZarp, nome); }

std::optional<QByteArray> ler(const QString& f) {
    QFile file(f);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

QString fecharPrimeiro(const ClienteLinux& c) { return QStringLiteral("Feche o ") + c.nome + QStringLiteral(" antes de continuar."); }

// The copy first; then the program that owns the file takes the text, or the file is written.
QString escrever(const ClienteLinux& c, const QString& f, const QByteArray& novo) {
    QString motivo;
    if (c.gravarOutraVia) {
        if (!guardarCopia(f, motivo)) return motivo;
        if (const std::optional<QString> r = c.gravarOutraVia(f, novo)) return *r;
    }
    return gravarFicheiroCliente(f, novo, motivo) ? QString() : motivo;
}

std::optional<ContaCorreio> contaEm(const ClienteLinux& c, const QByteArray& texto, const QString& chave) {
    for (const ContaCorreio& x : c.servidores(texto, ficheiroDaChave(chave)))
        if (x.chave == chave) return x;
    return std::nullopt;
}

// Every address of the client that sends through this account's server.
QStringList remetentesDe(const ClienteLinux& c, const QString& chave) {
    QStringList r;
    for (const ContaCorreio& x : contasLinux(c))
        if (x.chave == chave && !x.email.isEmpty() && !r.contains(x.email.toLower())) r << x.email.toLower();
    return r;
}

// The relay's own "Chave": UTF-8 now, in the one-byte code page when an earlier version wrote it.
QString chaveDoRelay() {
    const QString chave = lerTextoUtf8(Hive::CurrentUser, kChaveZarp, QStringLiteral("Chave"));
    return chave.contains(QChar::ReplacementCharacter) ? relay(QStringLiteral("Chave")) : chave;
}

// An account an earlier assistant redirected alone, known only by the relay's own values,
// becomes an entry, so that the next account does not take its place.
void adoptarLegado() {
    if (!contasRedireccionadas().isEmpty()) return;
    const QString chave = chaveDoRelay();
    const ClienteLinux* c = clienteDaChave(chave);
    const std::optional<QByteArray> texto = c ? ler(ficheiroDaChave(chave)) : std::nullopt;
    const std::optional<ContaCorreio> conta = texto ? contaEm(*c, *texto, chave) : std::nullopt;
    if (!conta || !conta->servidor.startsWith(kRelay) || relay(QStringLiteral("OldEndereco SMTP")).isEmpty()) return;
    ContaRedireccionada e{{}, chave, c->nome, remetentesDe(*c, chave), relay(QStringLiteral("OldEndereco SMTP")),
                          quint16(relay(QStringLiteral("OldPorta SMTP")).toUInt()), relay(QStringLiteral("Seguranca SMTP")), {}};
    if (e.porta == 0) e.porta = 25;
    gravarContaRedireccionada(e);
}

// A sender already routed to another server would leave the relay two servers to choose from,
// and the credentials of one account could reach the other's.
QString remetenteEmConflito(const QList<ContaRedireccionada>& contas, const QStringList& remetentes, const ContaCorreio& conta) {
    for (const ContaRedireccionada& e : contas)
        for (const QString& r : remetentes)
            if (e.remetentes.contains(r) && (e.endereco != conta.servidor || e.porta != conta.porta))
                return QStringLiteral("O remetente %1 já envia pelo ZARP Plug-in para %2:%3 (%4); a conta não foi alterada.")
                    .arg(r, e.endereco).arg(e.porta).arg(e.chave);
    return {};
}

struct Edicao {
    QString ficheiro;
    QByteArray antes, depois;
};

// The files of the account with the changes made, and the lines those changes replace.
std::variant<QString, QList<Edicao>> preparar(const ClienteLinux& cl, const ContaCorreio& conta, QList<LinhaAnterior>& anteriores) {
    const QString f = ficheiroDaChave(conta.chave);
    const std::optional<QByteArray> texto = ler(f);
    if (!texto) return QStringLiteral("Não foi possível ler ") + f;
    // The hop to the relay stays on this machine: no TLS on it.
    const QList<Alteracao> a = cl.apontar(*texto, conta, kRelay, portaLocalRelay(), QStringLiteral("Nenhuma"));
    QList<Edicao> edicoes;
    QStringList ficheiros{f};
    if (cl.acompanham) ficheiros += cl.acompanham(f, conta);
    for (const QString& g : ficheiros) {
        const std::optional<QByteArray> t = g == f ? texto : ler(g);
        const std::optional<QByteArray> novo = t ? editarLinhas(*t, *cl.formato, a) : std::nullopt;
        if (!novo) return QStringLiteral("A conta já não está em ") + g;
        for (const Alteracao& x : a) anteriores.append({g, x.seccao, x.chave, linhaDe(*t, *cl.formato, x.seccao, x.chave)});
        edicoes.append({g, *t, *novo});
    }
    return edicoes;
}

// Each file takes its new text; a failure puts back those already written.
QString aplicar(const ClienteLinux& cl, const QList<Edicao>& edicoes) {
    for (qsizetype i = 0; i < edicoes.size(); ++i) {
        const QString erro = escrever(cl, edicoes[i].ficheiro, edicoes[i].depois);
        if (erro.isEmpty()) continue;
        for (qsizetype j = 0; j < i; ++j) escrever(cl, edicoes[j].ficheiro, edicoes[j].antes);
        return erro;
    }
    return {};
}
}  // namespace

quint16 portaLocalRelay() {
    QString v = relay(QStringLiteral("Porta Local"));
    if (v.isEmpty()) v = cfg::lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Porta Local"));
    bool ok = false;
    const uint n = v.trimmed().toUInt(&ok);
    return ok && n >= 1 && n <= 65535 ? quint16(n) : quint16(25);
}

bool jaRedireccionada(const ContaCorreio& conta) {
    return conta.servidor.startsWith(kRelay) || contaRedireccionada(conta.chave).has_value();
}

QString redireccionarLinux(const ClienteLinux& cliente, const ContaCorreio& conta) {
    const QString f = ficheiroDaChave(conta.chave);
    if (cliente.emUso(f)) return fecharPrimeiro(cliente);
    adoptarLegado();
    if (jaRedireccionada(conta)) return kJaAponta;
    if (cliente.recusa)
        if (const std::optional<QString> r = cliente.recusa(conta)) return *r;
    QList<LinhaAnterior> anteriores;
    const auto preparado = preparar(cliente, conta, anteriores);
    if (const QString* erro = std::get_if<QString>(&preparado)) return *erro;
    const QList<ContaRedireccionada> outras = contasRedireccionadas();
    const QStringList remetentes = remetentesDe(cliente, conta.chave);
    if (const QString conflito = remetenteEmConflito(outras, remetentes, conta); !conflito.isEmpty()) return conflito;
    // The relay tells accounts by their senders: one without any would have no server of its own.
    if (remetentes.isEmpty() && !outras.isEmpty())
        return QStringLiteral("A conta %1 não tem endereço de remetente: com outras contas no ZARP Plug-in, o seu correio não "
                              "teria servidor certo. Indique o endereço (from) da conta e tente de novo.").arg(conta.chave);
    // The relay's own values are the first account's; while they name an account the assistant
    // could not take in as an entry, they stay its.
    const bool primeira = outras.isEmpty() && chaveDoRelay().isEmpty();
    ContaRedireccionada e{{}, conta.chave, cliente.nome, remetentes, conta.servidor,
                          quint16(conta.porta >= 1 && conta.porta <= 65535 ? conta.porta : 25), conta.seguranca,
                          escreverAnteriores(anteriores)};
    if (!gravarContaRedireccionada(e)) return QStringLiteral("Não foi possível guardar a conta no registo do ZARP Plug-in.");
    if (const QString erro = aplicar(cliente, std::get<QList<Edicao>>(preparado)); !erro.isEmpty()) {
        apagarContaRedireccionada(e.numero);
        return erro;
    }
    // A relay with one account keeps the values it always had.
    if (primeira) registarServidorAnterior(conta);
    return {};
}

namespace {
// The key lines that the redirect or the way back may touch, as the copy had them: with nothing
// else changed since, the file comes back byte for byte.
QList<Alteracao> comoNaCopia(const ClienteLinux& c, const QByteArray& copia, const ContaCorreio& conta,
                             const ContaRedireccionada& e) {
    QList<Alteracao> tocadas = c.apontar(copia, conta, kRelay, portaLocalRelay(), QStringLiteral("Nenhuma"));
    tocadas += c.apontar(copia, conta, e.endereco, e.porta, e.seguranca);
    QList<Alteracao> a;
    for (const Alteracao& t : tocadas) {
        const bool repetida = std::any_of(a.begin(), a.end(), [&t](const Alteracao& x) { return x.seccao == t.seccao && x.chave == t.chave; });
        if (!repetida) a.append({t.seccao, t.chave, linhaDe(copia, *c.formato, t.seccao, t.chave)});
    }
    return a;
}

// An account an earlier assistant redirected kept no lines: its former values are written,
// or the copy's lines when the copy holds those same values.
std::variant<QString, QList<Edicao>> comoAntes(const ClienteLinux& cl, const ContaRedireccionada& e) {
    const QString f = ficheiroDaChave(e.chave);
    const std::optional<QByteArray> texto = ler(f);
    if (!texto) return QStringLiteral("Não foi possível ler ") + f;
    ContaCorreio conta;
    conta.chave = e.chave;
    const std::optional<QByteArray> copia = ler(copiaAnterior(f));
    const std::optional<ContaCorreio> antes = copia ? contaEm(cl, *copia, e.chave) : std::nullopt;
    const bool igual = antes && antes->servidor == e.endereco && antes->porta == e.porta && antes->seguranca == e.seguranca;
    const auto novo = editarLinhas(*texto, *cl.formato,
                                   igual ? comoNaCopia(cl, *copia, conta, e) : cl.apontar(*texto, conta, e.endereco, e.porta, e.seguranca));
    if (!novo) return QStringLiteral("A conta já não está em ") + f;
    return QList<Edicao>{{f, *texto, *novo}};
}

// Each file of the account gets back the lines the redirect replaced; nothing else changes.
std::variant<QString, QList<Edicao>> linhasAnteriores(const ClienteLinux& cl, const ContaRedireccionada& e) {
    QMap<QString, QList<Alteracao>> porFicheiro;
    QStringList ordem;
    for (const LinhaAnterior& l : lerAnteriores(e.anterior)) {
        if (!ordem.contains(l.ficheiro)) ordem << l.ficheiro;
        porFicheiro[l.ficheiro].append({l.seccao, l.chave, l.linha});
    }
    QList<Edicao> edicoes;
    for (const QString& f : ordem) {
        const std::optional<QByteArray> texto = ler(f);
        if (!texto) return QStringLiteral("Não foi possível ler ") + f;
        const auto novo = editarLinhas(*texto, *cl.formato, porFicheiro[f]);
        if (!novo) return QStringLiteral("A conta já não está em ") + f;
        edicoes.append({f, *texto, *novo});
    }
    return edicoes;
}
}  // namespace

QString reporLinux(const QString& chave) {
    adoptarLegado();
    const std::optional<ContaRedireccionada> e = contaRedireccionada(chave);
    if (!e) return QStringLiteral("A conta ") + chave + QStringLiteral(" não foi redireccionada pelo assistente.");
    const ClienteLinux* cliente = clienteDaChave(chave);
    if (!cliente) return QStringLiteral("A conta ") + chave + QStringLiteral(" não é de um cliente de email que o assistente conheça.");
    if (cliente->emUso(ficheiroDaChave(chave))) return fecharPrimeiro(*cliente);
    const auto preparado = e->anterior.isEmpty() ? comoAntes(*cliente, *e) : linhasAnteriores(*cliente, *e);
    if (const QString* erro = std::get_if<QString>(&preparado)) return *erro;
    if (const QString erro = aplicar(*cliente, std::get<QList<Edicao>>(preparado)); !erro.isEmpty()) return erro;
    apagarContaRedireccionada(e->numero);
    if (chaveDoRelay() == chave) cfg::apagarValor(kChaveZarp, QStringLiteral("Chave"));
    return {};
}

QString reporLinux() {
    adoptarLegado();
    const QList<ContaRedireccionada> contas = contasRedireccionadas();
    if (contas.isEmpty()) return QStringLiteral("Nenhuma conta foi redireccionada pelo assistente.");
    QStringList erros;
    for (const ContaRedireccionada& e : contas)
        if (const QString erro = reporLinux(e.chave); !erro.isEmpty()) erros << erro;
    return erros.join(QLatin1Char('\n'));
}
