// Thunderbird: its profiles (also as Flatpak and Snap) and the outgoing servers of prefs.js.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "config/client_running.h"
#include "config/key_file.h"
#include "config/linux_clients.h"
#include "config/thunderbird.h"
#include "config/thunderbird_lock.h"
#include "config/thunderbird_oauth.h"
#include "platform/thunderbird_profiles.h"

namespace {
QStringList ficheiros() {
    QStringList f;
    for (const QString& perfil : perfisThunderbird())
        if (QFile::exists(perfil + QStringLiteral("/prefs.js"))) f << perfil + QStringLiteral("/prefs.js");
    return f;
}

QString segurancaDe(const QByteArray& trySsl) {
    if (trySsl == "3") return QStringLiteral("SSL/TLS");
    if (trySsl == "1" || trySsl == "2") return QStringLiteral("STARTTLS");  // 1 was "when available"
    return QStringLiteral("Nenhuma");
}

QString userJs(const QString& prefs) { return QFileInfo(prefs).dir().filePath(QStringLiteral("user.js")); }

// Every identity with an address and an SMTP server, named by its owner or its server; what the
// profile's user.js sets wins, as at Thunderbird's start.
QList<ContaCorreio> servidores(const QByteArray& texto, const QString& ficheiro) {
    QMap<QByteArray, QByteArray> p = lerPrefs(texto);
    p.insert(lerPrefs(lerTudo(userJs(ficheiro))));
    QList<ContaCorreio> contas;
    for (auto it = p.cbegin(); it != p.cend(); ++it) {
        const QList<QByteArray> partes = it.key().split('.');
        if (partes.size() != 4 || partes[0] != "mail" || partes[1] != "identity" || partes[3] != "useremail") continue;
        const QByteArray id = "mail.identity." + partes[2] + '.';
        QByteArray servidor = p.value(id + "smtpServer");
        if (servidor.isEmpty()) servidor = p.value("mail.smtp.defaultserver");
        const QByteArray s = "mail.smtpserver." + servidor + '.';
        if (servidor.isEmpty() || !p.contains(s + "hostname") || (p.contains(s + "type") && p.value(s + "type") != "smtp")) continue;
        ContaCorreio c;
        c.email = QString::fromUtf8(it.value());
        c.servidor = QString::fromUtf8(p.value(s + "hostname"));
        c.seguranca = segurancaDe(p.value(s + "try_ssl"));
        c.porta = p.value(s + "port").toInt();
        if (c.porta <= 0) c.porta = c.seguranca == QStringLiteral("SSL/TLS") ? 465 : p.value(s + "try_ssl") == "2" ? 587 : 25;
        const QString nome = QString::fromUtf8(p.value(id + "fullName"));
        c.nome = !nome.isEmpty() ? nome + QStringLiteral(" <") + c.email + QLatin1Char('>')
                                 : QString::fromUtf8(p.value(s + "description", p.value(s + "hostname")));
        c.chave = ficheiro + QLatin1Char(':') + QString::fromUtf8(servidor);
        contas.append(c);
    }
    return contas;
}

Alteracao pref(const QByteArray& nome, const QByteArray& valor) {
    return Alteracao{{}, nome, "user_pref(\"" + nome + "\", " + valor + ");"};
}

QByteArray prefixo(const ContaCorreio& c) { return "mail.smtpserver." + seccaoDaChave(c.chave) + '.'; }

// An OAuth 2.0 server is known to Thunderbird by its host name; away from it, by these two prefs.
QList<Alteracao> provedor(const QMap<QByteArray, QByteArray>& p, const QByteArray& s, const QString& antigo) {
    const std::optional<ProvedorOAuth> o = provedorOAuth(antigo.toUtf8());
    if (p.value(s + "authMethod") != "10" || !o) return {};
    QList<Alteracao> a;
    if (!p.contains(s + "oauth2.issuer")) a << pref(s + "oauth2.issuer", textoPrefs(o->issuer));
    if (!p.contains(s + "oauth2.scope")) a << pref(s + "oauth2.scope", textoPrefs(o->scope));
    return a;
}

QList<Alteracao> apontar(const QByteArray& texto, const ContaCorreio& c, const QString& host, quint16 porta, const QString& seguranca) {
    const QByteArray s = prefixo(c);
    const QByteArray trySsl = seguranca == QStringLiteral("SSL/TLS") ? "3" : seguranca == QStringLiteral("Nenhuma") ? "0" : "2";
    return QList<Alteracao>{pref(s + "hostname", textoPrefs(host.toUtf8())), pref(s + "port", QByteArray::number(porta)),
                            pref(s + "try_ssl", trySsl)} +
           provedor(lerPrefs(texto), s, c.servidor);
}

const char* const kServidor[] = {"hostname", "port", "try_ssl"};

// A line of user.js, outside a comment line, names the pref.
bool mencionada(const QByteArray& texto, const QByteArray& nome) {
    const QList<QByteArray> linhas = texto.split('\n');
    return std::any_of(linhas.begin(), linhas.end(),
                       [&nome](const QByteArray& l) { return !l.trimmed().startsWith("//") && l.contains(nome); });
}

// A server an administrator locked cannot be pointed anywhere, nor one that user.js sets in a
// form the assistant cannot change: Thunderbird would put the host back over the new port.
std::optional<QString> recusa(const ContaCorreio& c) {
    const QByteArray userjs = lerTudo(userJs(ficheiroDaChave(c.chave)));
    for (const char* k : kServidor) {
        const QByteArray nome = prefixo(c) + k;
        const QString f = prefTrancada(nome);
        if (!f.isEmpty())
            return QStringLiteral("O administrador bloqueou %1 (lockPref em %2): o assistente não pode alterar esta conta.")
                .arg(QString::fromUtf8(nome), f);
        if (mencionada(userjs, nome) && !linhaDe(userjs, kFormatoPrefs, {}, nome))
            return QStringLiteral("O user.js do perfil define %1 de uma forma que o assistente não sabe alterar: altere-o à mão.")
                .arg(QString::fromUtf8(nome));
    }
    return std::nullopt;
}

// The profile's user.js, when it sets the server: Thunderbird reads it over prefs.js at each start.
QStringList acompanham(const QString& ficheiro, const ContaCorreio& c) {
    const QByteArray u = lerTudo(userJs(ficheiro));
    for (const char* k : kServidor)
        if (linhaDe(u, kFormatoPrefs, {}, prefixo(c) + k)) return {userJs(ficheiro)};
    return {};
}

bool emUso(const QString& ficheiro) { return perfilEmUso(QFileInfo(ficheiro).absolutePath()); }
}  // namespace

ClienteLinux clienteThunderbird() {
    return {QStringLiteral("Mozilla Thunderbird"), QStringLiteral("~/.thunderbird (também Flatpak e Snap)"), &kFormatoPrefs,
            ficheiros, servidores, nullptr, apontar, emUso, nullptr, recusa, acompanham};
}
