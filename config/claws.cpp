// Claws Mail: the accounts of accountrc.
#include <QDir>
#include <QFile>

#include "config/claws.h"
#include "config/client_running.h"
#include "config/key_file.h"

namespace {
// The ~/.claws-mail file comes first, then the one under the configuration folder; only files that
// exist are returned.
QStringList ficheiros() {
    const QString config = emConfig(QStringLiteral("claws-mail/accountrc"));
    QStringList f;
    for (const QString& c : {QDir::homePath() + QStringLiteral("/.claws-mail/accountrc"), config})
        if (QFile::exists(c)) f << c;
    return f;
}

// ssl_smtp "1" is SSL/TLS and "2" is STARTTLS; any other value, or none, is taken as no security.
QString segurancaDe(const QByteArray& ssl) {
    if (ssl == "1") return QStringLiteral("SSL/TLS");
    if (ssl == "2") return QStringLiteral("STARTTLS");
    return QStringLiteral("Nenhuma");
}

QList<ContaCorreio> servidores(const QByteArray& texto, const QString& ficheiro) {
    QList<ContaCorreio> contas;
    for (const SeccaoIni& s : lerIni(texto)) {
        // Only account sections that name an SMTP server become accounts.
        if (!s.nome.startsWith("Account: ") || s.valores.value("smtp_server").isEmpty()) continue;
        ContaCorreio c;
        c.nome = QString::fromUtf8(s.valores.value("account_name", s.valores.value("address")));
        c.email = QString::fromUtf8(s.valores.value("address"));
        c.servidor = QString::fromUtf8(s.valores.value("smtp_server"));
        c.seguranca = segurancaDe(s.valores.value("ssl_smtp"));
        // The stored port counts only when set_smtpport is "1"; otherwise, or when it is zero or
        // negative, 465 is used for SSL/TLS and 25 for the rest.
        c.porta = s.valores.value("set_smtpport") == "1" ? s.valores.value("smtp_port").toInt() : 0;
        if (c.porta <= 0) c.porta = c.seguranca == QStringLiteral("SSL/TLS") ? 465 : 25;
        c.chave = ficheiro + QLatin1Char(':') + QString::fromUtf8(s.nome);
        contas.append(c);
    }
    return contas;
}

QList<Alteracao> apontar(const QByteArray&, const ContaCorreio& c, const QString& host, quint16 porta, const QString& seguranca) {
    const QByteArray s = seccaoDaChave(c.chave);
    // Writes the reverse of segurancaDe: SSL/TLS as 1, Nenhuma as 0, and anything else, Automatica
    // included, as STARTTLS.
    const QByteArray ssl = seguranca == QStringLiteral("SSL/TLS") ? "1" : seguranca == QStringLiteral("Nenhuma") ? "0" : "2";
    // Four changes to the account's section: the server, the port override switched on so
    // smtp_port is read, the port itself and the security.
    return {{s, "smtp_server", "smtp_server=" + host.toUtf8()},
            {s, "set_smtpport", QByteArray("set_smtpport=1")},
            {s, "smtp_port", "smtp_port=" + QByteArray::number(porta)},
            {s, "ssl_smtp", "ssl_smtp=" + ssl}};
}

// The client counts as open while any claws-mail process of this user runs.
bool emUso(const QString&) { return processoDoUtilizador(QStringLiteral("claws-mail")); }
}  // namespace

ClienteLinux clienteClaws() {
    return {QStringLiteral("Claws Mail"), QStringLiteral("~/.claws-mail/accountrc"), &kFormatoIni, ficheiros, servidores, nullptr,
            apontar, emUso};
}
