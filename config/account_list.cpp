/*
 * Builds the assistant's account list by walking every Linux client's accounts and merging those
 * that share a key into one row. A row's server is the saved one when contaRedireccionada has a
 * record for its key, and textoLinha renders each row as one tab-separated line.
 */
#include "config/account_list.h"

#include "config/linux_clients.h"
#include "config/linux_redirect.h"
#include "platform/relay_accounts.h"

namespace {
// An empty security reads as "Automatica", both for the account and for a saved redirection.
LinhaConta linhaDe(const ClienteLinux& cl, const ContaCorreio& c) {
    LinhaConta l{cl.nome, c.chave, {}, c.servidor, c.porta, c.seguranca.isEmpty() ? QStringLiteral("Automatica") : c.seguranca,
                 jaRedireccionada(c)};
    if (const std::optional<ContaRedireccionada> e = contaRedireccionada(c.chave)) {
        l.servidor = e->endereco;
        l.porta = e->porta;
        l.seguranca = e->seguranca.isEmpty() ? QStringLiteral("Automatica") : e->seguranca;
    }
    return l;
}
}  // namespace

QList<LinhaConta> listarContas() {
    QList<LinhaConta> linhas;
    for (const ClienteLinux& cl : clientesLinux()) {
        for (const ContaCorreio& c : contasLinux(cl)) {
            // Accounts without a key are left out; the first account seen with a key fixes its
            // row, and later ones only add their sender.
            if (c.chave.isEmpty()) continue;
            auto mesma = std::find_if(linhas.begin(), linhas.end(), [&c](const LinhaConta& l) { return l.chave == c.chave; });
            if (mesma == linhas.end()) mesma = linhas.insert(linhas.end(), linhaDe(cl, c));
            const QString r = c.email.toLower();
            if (!r.isEmpty() && !mesma->remetentes.contains(r)) mesma->remetentes << r;
        }
    }
    return linhas;
}

QByteArray textoLinha(const LinhaConta& l) {
    const QStringList campos = {l.cliente, l.chave, l.remetentes.join(QLatin1Char(';')),
                                l.servidor + QLatin1Char(':') + QString::number(l.porta), l.seguranca,
                                l.redireccionada ? QStringLiteral("redireccionada") : QStringLiteral("-")};
    return campos.join(QLatin1Char('\t')).toUtf8();
}
