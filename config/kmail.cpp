// KMail: the transports of mailtransports and the identities that name them.
#include <QDir>
#include <QFile>

#include "config/client_running.h"
#include "config/key_file.h"
#include "config/kmail.h"

namespace {
QStringList ficheiros() {
    const QString f = emConfig(QStringLiteral("mailtransports"));
    // One file or none; none disables the KMail button.
    return QFile::exists(f) ? QStringList{f} : QStringList{};
}

// Both forms KMail writes: the names, and the numbers of older versions.
QString segurancaDe(const QByteArray& e) {
    if (e == "SSL" || e == "1") return QStringLiteral("SSL/TLS");
    if (e == "TLS" || e == "2") return QStringLiteral("STARTTLS");
    return QStringLiteral("Nenhuma");
}

QList<ContaCorreio> servidores(const QByteArray& texto, const QString& ficheiro) {
    QList<ContaCorreio> contas;
    for (const SeccaoIni& s : lerIni(texto)) {
        // Every "Transport …" section that has a host becomes an account; its name falls back to
        // the host.
        if (!s.nome.startsWith("Transport ") || !s.valores.contains("host")) continue;
        ContaCorreio c;
        c.nome = QString::fromUtf8(s.valores.value("name", s.valores.value("host")));
        c.servidor = QString::fromUtf8(s.valores.value("host"));
        c.seguranca = segurancaDe(s.valores.value("encryption"));
        c.porta = s.valores.value("port").toInt();
        // A missing or zero port gives 465 for SSL/TLS and 25 otherwise.
        if (c.porta <= 0) c.porta = c.seguranca == QStringLiteral("SSL/TLS") ? 465 : 25;
        // The key joins file and section, for example ".../mailtransports:Transport 3";
        // identidades and apontar take the section from it.
        c.chave = ficheiro + QLatin1Char(':') + QString::fromUtf8(s.nome);
        contas.append(c);
    }
    return contas;
}

void identidades(QList<ContaCorreio>& contas) {
    for (const SeccaoIni& s : lerIni(lerTudo(emConfig(QStringLiteral("emailidentities"))))) {
        const QByteArray transporte = s.valores.value("Transport");
        for (ContaCorreio& c : contas)
            if (!transporte.isEmpty() && seccaoDaChave(c.chave) == "Transport " + transporte)
                c.email = QString::fromUtf8(s.valores.value("Email Address"));
    }
}

QList<Alteracao> apontar(const QByteArray&, const ContaCorreio& c, const QString& host, quint16 porta, const QString& seguranca) {
    const QByteArray s = seccaoDaChave(c.chave);
    // Written in the name form; any value other than "SSL/TLS" or "Nenhuma" becomes TLS.
    const QByteArray e = seguranca == QStringLiteral("SSL/TLS") ? "SSL" : seguranca == QStringLiteral("Nenhuma") ? "None" : "TLS";
    return {{s, "host", "host=" + host.toUtf8()}, {s, "port", "port=" + QByteArray::number(porta)}, {s, "encryption", "encryption=" + e}};
}

bool emUso(const QString&) { return processoDoUtilizador(QStringLiteral("kmail")); }
}  // namespace

ClienteLinux clienteKmail() {
    return {QStringLiteral("KMail"), QStringLiteral("~/.config/mailtransports"), &kFormatoIni, ficheiros, servidores, identidades,
            apontar, emUso};
}
