#include "config/linux_redirect.h"

#include <QFile>
#include <algorithm>

#include "config/redirect.h"
#include "config/registo_config.h"
#include "config/safe_edit.h"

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

// The key lines that the redirect or the way back may touch, as the copy had them: with nothing
// else changed since, the file comes back byte for byte.
QList<Alteracao> comoNaCopia(const ClienteLinux& c, const QByteArray& copia, const ContaCorreio& conta, const QString& host,
                             quint16 porta, const QString& seguranca) {
    QList<Alteracao> tocadas = c.apontar(copia, conta, kRelay, portaLocalRelay(), QStringLiteral("Nenhuma"));
    tocadas += c.apontar(copia, conta, host, porta, seguranca);
    QList<Alteracao> a;
    for (const Alteracao& t : tocadas) {
        const bool repetida = std::any_of(a.begin(), a.end(), [&t](const Alteracao& x) { return x.seccao == t.seccao && x.chave == t.chave; });
        if (!repetida) a.append({t.seccao, t.chave, linhaDe(copia, *c.formato, t.seccao, t.chave)});
    }
    return a;
}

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
}  // namespace

quint16 portaLocalRelay() {
    QString v = relay(QStringLiteral("Porta Local"));
    if (v.isEmpty()) v = cfg::lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Porta Local"));
    bool ok = false;
    const uint n = v.trimmed().toUInt(&ok);
    return ok && n >= 1 && n <= 65535 ? quint16(n) : quint16(25);
}

QString redireccionarLinux(const ClienteLinux& cliente, const ContaCorreio& conta) {
    const QString f = ficheiroDaChave(conta.chave);
    if (cliente.emUso(f)) return fecharPrimeiro(cliente);
    const std::optional<QByteArray> texto = ler(f);
    if (!texto) return QStringLiteral("Não foi possível ler ") + f;
    // The hop to the relay stays on this machine: no TLS on it.
    const auto novo = editarLinhas(*texto, *cliente.formato,
                                   cliente.apontar(*texto, conta, kRelay, portaLocalRelay(), QStringLiteral("Nenhuma")));
    if (!novo) return QStringLiteral("A conta já não está em ") + f;
    if (const QString erro = escrever(cliente, f, *novo); !erro.isEmpty()) return erro;
    registarServidorAnterior(conta);
    return {};
}

QString reporLinux() {
    const QString chave = relay(QStringLiteral("Chave"));
    const ClienteLinux* cliente = clienteDaChave(chave);
    if (!cliente) return QStringLiteral("A conta ") + chave + QStringLiteral(" não é de um cliente de email que o assistente conheça.");
    const QString f = ficheiroDaChave(chave);
    if (cliente->emUso(f)) return fecharPrimeiro(*cliente);
    const std::optional<QByteArray> texto = ler(f);
    if (!texto) return QStringLiteral("Não foi possível ler ") + f;
    const QString host = relay(QStringLiteral("OldEndereco SMTP"));
    const quint16 porta = quint16(relay(QStringLiteral("OldPorta SMTP")).toUInt());
    const QString seguranca = relay(QStringLiteral("Seguranca SMTP"));
    if (host.isEmpty() || porta == 0) return QStringLiteral("O ZARP Plug-in não guardou o servidor anterior da conta.");
    ContaCorreio conta;
    conta.chave = chave;
    const std::optional<QByteArray> copia = ler(copiaAnterior(f));
    const std::optional<ContaCorreio> antes = copia ? contaEm(*cliente, *copia, chave) : std::nullopt;
    const bool igual = antes && antes->servidor == host && antes->porta == porta && antes->seguranca == seguranca;
    const QList<Alteracao> a = igual ? comoNaCopia(*cliente, *copia, conta, host, porta, seguranca)
                                     : cliente->apontar(*texto, conta, host, porta, seguranca);
    const auto novo = editarLinhas(*texto, *cliente->formato, a);
    if (!novo) return QStringLiteral("A conta já não está em ") + f;
    if (const QString erro = escrever(*cliente, f, *novo); !erro.isEmpty()) return erro;
    cfg::gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Endereco SMTP"), host);
    cfg::gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Porta SMTP"), QString::number(porta));
    return {};
}
