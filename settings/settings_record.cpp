/*
 * Builds the settings record from the registry: most values come from the current user's key, then
 * the machine-wide key, then a default. carregaEstado ends by writing the whole record to the
 * user's key, so later loads find every value there.
 */
#include "settings/settings_record.h"

#include <QtEndian>
#include <optional>

#include "settings/integer_text.h"
#include "settings/registo.h"

namespace {
const QString kSim = QStringLiteral("Sim");
const QString kNao = QStringLiteral("Nao");

QString user(const QString& nome, const QString& omissao = {}) {
    return lerValor(Hive::CurrentUser, kChaveZarp, nome, omissao);
}

QString machine(const QString& nome, const QString& omissao = {}) {
    return lerValor(Hive::LocalMachine, kChaveZarp, nome, omissao);
}

// The user's text; when empty the machine-wide one with its default; when still empty the last resort.
QString withFallback(const QString& nome, const QString& omissao, const QString& ultimo) {
    QString v = user(nome);
    // The machine default applies only when the machine value is missing or not text; a stored
    // empty machine value falls through to ultimo.
    if (v.isEmpty()) v = machine(nome, omissao);
    return v.isEmpty() ? ultimo : v;
}

// An older assistant left the user's port as a number: it is taken as it is (and written back as text).
std::optional<quint16> portaNumero(const QString& nome) {
    const auto v = RegistryStore::of(Hive::CurrentUser).value(kChaveZarp, nome);
    // Only Porta SMTP is looked up as a number; any other name, a text value or a DWORD of the
    // wrong size goes to the text path.
    if (nome != QStringLiteral("Porta SMTP") || !v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
    const quint32 n = qFromLittleEndian<quint32>(v->data.constData());
    // Here port's text path follows, where lerValor reads the user's DWORD as missing, so the
    // machine value or 25 is used.
    if (n < 1 || n > 65535) return std::nullopt;  // no port: as missing, as before
    return static_cast<quint16>(n);
}

quint16 port(const QString& nome) {
    if (const auto n = portaNumero(nome)) return *n;
    const QString v = withFallback(nome, {}, {});
    // Nothing stored anywhere gives 25; "0" or "70000" throws.
    return v.isEmpty() ? quint16(25) : toPort(v);
}

QString seguranca(const QString& nome) {
    const QString v = withFallback(nome, {}, {});
    // The match is case-sensitive, so "ssl/tls", like any unknown text, becomes Automatica.
    return kSegurancas.contains(v) ? v : kSegurancas.first();
}

QString yesNo(bool b) { return b ? kSim : kNao; }
}  // namespace

QString lerDefinicao(const QString& nome, const QString& omissaoMaquina) {
    return withFallback(nome, omissaoMaquina, {});
}

// One record per process; carregaEstado returns a new record and never assigns this one.
Configuracao& configuracao() {
    static Configuracao c;
    return c;
}

Configuracao carregaEstado(const std::function<void(Configuracao&)>& escolherCertificado) {
    Configuracao c;
    c.estadoActivo = withFallback(QStringLiteral("Estado"), QStringLiteral("Activo"), {}) ==
                     QStringLiteral("Activo");
    c.eku = lerDefinicao(QStringLiteral("EKU"));
    c.nomeCertificado.clear();
    c.serieCertificado.clear();
    if (escolherCertificado) escolherCertificado(c);
    // Only the exact text Sim turns logging on; the default Nao and any other text leave it off.
    c.salvarLog = withFallback(QStringLiteral("Salvar"), kNao, {}) == kSim;
    c.enderecoSmtp = withFallback(QStringLiteral("Endereco SMTP"), kServidorSmtpOmissao, kServidorSmtpOmissao);
    c.portaSmtp = port(QStringLiteral("Porta SMTP"));
    c.enderecoZarp = withFallback(QStringLiteral("Endereco ZARP"), kProxyZarpOmissao, kProxyZarpOmissao);
    c.portaZarp = port(QStringLiteral("Porta ZARP"));
    c.segurancaSmtp = seguranca(QStringLiteral("Seguranca SMTP"));
    c.segurancaZarp = seguranca(QStringLiteral("Seguranca ZARP"));
    // Read from the user's key only, with default 0; 1 and 2 are kept, and anything else, such as
    // 3 or -1, becomes 0.
    const qint16 recibo = toInteger16(user(QStringLiteral("Recibo"), QStringLiteral("0")));
    c.recibo = (recibo < 1 || recibo >= 3) ? qint16(0) : recibo;
    c.enderecoMail = user(QStringLiteral("Endereco MAIL"));
    // A user address without @ is ignored in favour of the machine one; an empty machine value
    // still ends at kMailboxOmissao.
    if (!c.enderecoMail.contains(QLatin1Char('@'))) {
        c.enderecoMail = machine(QStringLiteral("Endereco MAIL"), kMailboxOmissao);
        if (c.enderecoMail.isEmpty()) c.enderecoMail = kMailboxOmissao;
    }
    c.maxZarp = toInteger16(machine(QStringLiteral("Max ZARP"), QStringLiteral("50")));
    c.portaLocal = lerPortaLocal();
    // Runs only after every parse above has succeeded, so a throw leaves the stored values
    // untouched.
    gravarConfiguracoes(c);
    return c;
}

void gravarCertificado(const Configuracao& c) {
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("XekCertificado"), yesNo(c.xekCertificado));
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("AskCertificado"), yesNo(c.askCertificado));
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Certificado"), c.nomeCertificado);
    gravarValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Certificado #"), c.serieCertificado);
}

// Estado and Max ZARP are not written here, so they keep whatever the user's and machine keys
// already hold.
void gravarConfiguracoes(Configuracao& c) {
    gravarCertificado(c);
    auto put = [](const QString& nome, const QString& texto) {
        gravarValor(Hive::CurrentUser, kChaveZarp, nome, texto);
    };
    put(QStringLiteral("Salvar"), yesNo(c.salvarLog));
    // The placeholder address is swapped for the machine-wide value, which may be empty, and c
    // keeps that change.
    if (c.enderecoMail == QStringLiteral("Endereço do Proxy ZARP"))
        c.enderecoMail = machine(QStringLiteral("Endereco MAIL"));
    put(QStringLiteral("EKU"), c.eku);
    put(QStringLiteral("Endereco SMTP"), c.enderecoSmtp);
    put(QStringLiteral("Porta SMTP"), QString::number(c.portaSmtp));
    put(QStringLiteral("Endereco ZARP"), c.enderecoZarp);
    put(QStringLiteral("Porta ZARP"), QString::number(c.portaZarp));
    put(QStringLiteral("Seguranca SMTP"), c.segurancaSmtp);
    put(QStringLiteral("Seguranca ZARP"), c.segurancaZarp);
    put(QStringLiteral("Recibo"), QString::number(c.recibo));
    put(QStringLiteral("Endereco MAIL"), c.enderecoMail);
    put(QStringLiteral("Porta Local"), QString::number(c.portaLocal));
}

quint16 lerPortaLocal() { return port(QStringLiteral("Porta Local")); }
