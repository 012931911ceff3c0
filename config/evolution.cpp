// Evolution: the key files of its sources; a transport and the identity that sends through it.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "config/client_running.h"
#include "config/evolution.h"
#include "config/evolution_registry.h"
#include "config/key_file.h"

namespace {
// Evolution's sources folder under the user's configuration folder.
QString pasta() {
    return emConfig(QStringLiteral("evolution/sources"));
}

// A source counts as a transport only when its [Mail Transport] section has BackendName smtp.
bool eTransporte(const QList<SeccaoIni>& ini) {
    const SeccaoIni* t = seccao(ini, "Mail Transport");
    return t && t->valores.value("BackendName") == "smtp";
}

QStringList ficheiros() {
    QStringList f;
    // Only transport files, sorted by name; an empty result disables the Evolution button.
    for (const QFileInfo& i : QDir(pasta()).entryInfoList({QStringLiteral("*.source")}, QDir::Files, QDir::Name))
        if (eTransporte(lerIni(lerTudo(i.filePath())))) f << i.filePath();
    return f;
}

QString segurancaDe(const QByteArray& metodo) {
    if (metodo == "starttls-on-standard-port") return QStringLiteral("STARTTLS");
    if (metodo == "ssl-on-alternate-port") return QStringLiteral("SSL/TLS");
    // A missing or unknown Method counts as no security.
    return QStringLiteral("Nenhuma");
}

QList<ContaCorreio> servidores(const QByteArray& texto, const QString& ficheiro) {
    const QList<SeccaoIni> ini = lerIni(texto);
    const SeccaoIni* auth = seccao(ini, "Authentication");
    // Each file gives at most one account, and none without an [Authentication] section.
    if (!eTransporte(ini) || !auth) return {};
    const SeccaoIni* seg = seccao(ini, "Security");
    const SeccaoIni* fonte = seccao(ini, "Data Source");
    ContaCorreio c;
    c.servidor = QString::fromUtf8(auth->valores.value("Host"));
    c.seguranca = segurancaDe(seg ? seg->valores.value("Method") : QByteArray());
    c.porta = auth->valores.value("Port").toInt();
    // A missing or zero Port gives 465 for ssl-on-alternate-port and 25 otherwise.
    if (c.porta <= 0) c.porta = c.seguranca == QStringLiteral("SSL/TLS") ? 465 : 25;
    c.nome = fonte ? QString::fromUtf8(fonte->valores.value("DisplayName")) : QFileInfo(ficheiro).completeBaseName();
    // The full path is the key, and identidades matches its base name against TransportUid.
    c.chave = ficheiro;
    return {c};
}

// The identity that names a transport in TransportUid gives its address and its name.
void identidades(QList<ContaCorreio>& contas) {
    for (const QFileInfo& i : QDir(pasta()).entryInfoList({QStringLiteral("*.source")}, QDir::Files, QDir::Name)) {
        const QList<SeccaoIni> ini = lerIni(lerTudo(i.filePath()));
        const SeccaoIni* envio = seccao(ini, "Mail Submission");
        const SeccaoIni* identidade = seccao(ini, "Mail Identity");
        const SeccaoIni* fonte = seccao(ini, "Data Source");
        if (!envio || !identidade) continue;
        for (ContaCorreio& c : contas) {
            // If several identities name one transport, the last file by name decides the address
            // and the name.
            if (QFileInfo(c.chave).completeBaseName() != QString::fromUtf8(envio->valores.value("TransportUid"))) continue;
            c.email = QString::fromUtf8(identidade->valores.value("Address"));
            if (fonte && !fonte->valores.value("DisplayName").isEmpty()) c.nome = QString::fromUtf8(fonte->valores.value("DisplayName"));
        }
    }
}

QList<Alteracao> apontar(const QByteArray&, const ContaCorreio&, const QString& host, quint16 porta, const QString& seguranca) {
    // Any value other than "SSL/TLS" or "Nenhuma" becomes STARTTLS. The current text is ignored,
    // because each change names its own section and key.
    const QByteArray metodo = seguranca == QStringLiteral("SSL/TLS") ? "ssl-on-alternate-port"
                              : seguranca == QStringLiteral("Nenhuma") ? "none" : "starttls-on-standard-port";
    return {{"Authentication", "Host", "Host=" + host.toUtf8()},
            {"Authentication", "Port", "Port=" + QByteArray::number(porta)},
            {"Security", "Method", "Method=" + metodo}};
}

// Any evolution process of this user counts, whatever file is asked about.
bool emUso(const QString&) { return processoDoUtilizador(QStringLiteral("evolution")); }

// A source's UID is its file's name without ".source".
std::optional<QString> peloRegisto(const QString& ficheiro, const QByteArray& texto) {
    return escreverNoRegisto(QFileInfo(ficheiro).completeBaseName(), texto);
}
}  // namespace

ClienteLinux clienteEvolution() {
    return {QStringLiteral("Evolution"), QStringLiteral("~/.config/evolution/sources"), &kFormatoIni, ficheiros, servidores,
            identidades, apontar, emUso, peloRegisto};
}
