/*
 * Runs zarp-config's windowless commands and shapes each result as a ToolOutput: the account list,
 * redirecting one account found by its exact key, and putting back one or every redirected
 * account.
 */
#include "config/command_line.h"

#include "config/account_list.h"
#include "config/linux_clients.h"
#include "config/linux_redirect.h"

namespace {
// Failures carry status 1 and the reason after "zarp-config: " on standard error.
ToolOutput falha(const QString& motivo) { return {1, {}, QStringLiteral("zarp-config: ") + motivo + QLatin1Char('\n')}; }
}  // namespace

ToolOutput listar() {
    QString out;
    for (const LinhaConta& l : listarContas()) out += QString::fromUtf8(textoLinha(l)) + QLatin1Char('\n');
    return {0, out, {}};
}

ToolOutput redireccionarChave(const QString& chave) {
    const ClienteLinux* cliente = clienteDaChave(chave);
    // An unknown key finds no client and so an empty account list, which gives the same "does not
    // exist" failure.
    const QList<ContaCorreio> contas = cliente ? contasLinux(*cliente) : QList<ContaCorreio>{};
    const auto conta = std::find_if(contas.begin(), contas.end(), [&chave](const ContaCorreio& c) { return c.chave == chave; });
    if (conta == contas.end()) return falha(QStringLiteral("A conta ") + chave + QStringLiteral(" não existe neste computador."));
    // An account already pointing at the relay succeeds without being changed.
    if (jaRedireccionada(*conta)) return {0, kJaAponta + QLatin1Char('\n'), {}};
    const QString erro = redireccionarLinux(*cliente, *conta);
    if (!erro.isEmpty()) return falha(erro);
    return {0, QStringLiteral("A conta %1 envia agora pelo ZARP Plug-in.\n").arg(chave), {}};
}

ToolOutput reporChave(const QString& chave) {
    const QString erro = chave.isEmpty() ? reporLinux() : reporLinux(chave);
    if (!erro.isEmpty()) return falha(erro);
    return {0, QStringLiteral("A configuração anterior foi reposta.\n"), {}};
}
