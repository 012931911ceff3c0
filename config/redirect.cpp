/*
 * Points accounts kept in the current user's store at the local relay and records, in the relay's
 * own values, the server each one used before. redireccionar writes each matching account's
 * values, then calls registarServidorAnterior, so with several matches the last one's key ends up
 * in "Chave".
 */
#include "config/redirect.h"

#include "config/registo_config.h"

namespace {
using cfg::kChaveZarp;

void relay(const QString& nome, const QString& texto) { cfg::gravarValor(Hive::CurrentUser, kChaveZarp, nome, texto); }

// A port as the relay keeps it: decimal text; one left as a number by an older assistant still counts.
QString portaGuardada(const QString& nome) {
    const QString texto = cfg::lerValor(Hive::CurrentUser, kChaveZarp, nome);
    if (!texto.isEmpty()) return texto;
    // With no text value a DWORD is read, and with no DWORD either the port is 25.
    return QString::number(cfg::lerDword(kChaveZarp, nome, 25));
}

void conta(const ContaCorreio& c, int tipoCliente) {
    const QString relayLocal = QStringLiteral("127.0.0.1");
    // Below 3 the server goes as two-byte text with "Timeout" 600; otherwise as plain text with
    // "SMTP Timeout" 300. The port is 25 on both paths.
    if (tipoCliente < 3) {
        cfg::gravarTextoBinario(c.chave, QStringLiteral("SMTP Server"), relayLocal);
        cfg::gravarDword(c.chave, QStringLiteral("SMTP Port"), 25);
        cfg::gravarDword(c.chave, QStringLiteral("Timeout"), 600);
    } else {
        cfg::gravarValor(Hive::CurrentUser, c.chave, QStringLiteral("SMTP Server"), relayLocal);
        cfg::gravarDword(c.chave, QStringLiteral("SMTP Port"), 25);
        cfg::gravarDword(c.chave, QStringLiteral("SMTP Timeout"), 300);
    }
}
}  // namespace

void redireccionar(const QList<ContaCorreio>& contas, const QString& nome, int tipoCliente) {
    for (const ContaCorreio& c : contas) {
        // A record with only its e-mail has no key and no server to take over.
        if (c.nome != nome || c.chave.isEmpty()) continue;
        conta(c, tipoCliente);
        registarServidorAnterior(c);
    }
}

void registarServidorAnterior(const ContaCorreio& c) {
    // Only the first nine characters are compared with the relay address. In the other branch the
    // relay's current Endereco SMTP, or kServidorOmissao when unset, becomes the former server,
    // and the stored port is rewritten as text.
    if (c.servidor.left(9) != QStringLiteral("127.0.0.1")) {
        relay(QStringLiteral("Endereco SMTP"), c.servidor);
        // Example: a port of 0 or 70000 is kept as "25". Seguranca SMTP is only written when
        // known, so otherwise an earlier value stays.
        const QString porta = QString::number(c.porta >= 1 && c.porta <= 65535 ? c.porta : 25);
        relay(QStringLiteral("Porta SMTP"), porta);
        relay(QStringLiteral("OldEndereco SMTP"), c.servidor);
        relay(QStringLiteral("OldPorta SMTP"), porta);
        if (!c.seguranca.isEmpty()) relay(QStringLiteral("Seguranca SMTP"), c.seguranca);
    } else {
        // Already pointed at the relay: its own values are the account's former ones.
        relay(QStringLiteral("OldEndereco SMTP"),
              cfg::lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Endereco SMTP"), kServidorOmissao));
        relay(QStringLiteral("OldPorta SMTP"), portaGuardada(QStringLiteral("OldPorta SMTP")));
    }
    cfg::gravarValorUtf8(kChaveZarp, QStringLiteral("Chave"), c.chave);
}

bool relayInstalado() {
    if (cfg::lerValor(Hive::LocalMachine, kChaveZarp, QStringLiteral("Directoria")).isEmpty()) return false;
    // The machine-wide Directoria marks the install; the current user's RunOnce entry is then
    // deleted.
    cfg::apagarValor(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"), QStringLiteral("ZARP Plug-in"));
    return true;
}
