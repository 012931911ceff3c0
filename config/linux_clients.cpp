/*
 * Holds the one list of known clients and maps an account key back to its file, section and
 * client. It also gathers a client's accounts file by file through its servidores, before
 * identidades fills in what lives elsewhere.
 */
#include "config/linux_clients.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include "config/claws.h"
#include "config/key_file.h"
#include "config/evolution.h"
#include "config/kmail.h"
#include "config/msmtp_config.h"
#include "config/thunderbird.h"

const QList<ClienteLinux>& clientesLinux() {
    static const QList<ClienteLinux> c{clienteThunderbird(), clienteEvolution(), clienteKmail(), clienteClaws(), clienteMsmtp()};
    return c;
}

// Splits at the first colon: "/home/u/.msmtprc:work" gives that path here and "work" from
// seccaoDaChave; with no colon the whole key is the file and the section is empty.
QString ficheiroDaChave(const QString& chave) {
    const qsizetype dois = chave.indexOf(QLatin1Char(':'));
    return dois < 0 ? chave : chave.left(dois);
}

QByteArray seccaoDaChave(const QString& chave) {
    const qsizetype dois = chave.indexOf(QLatin1Char(':'));
    return dois < 0 ? QByteArray() : chave.mid(dois + 1).toUtf8();
}

const ClienteLinux* clienteDaChave(const QString& chave) {
    // Each client's ficheiros looks on disk again; the first client in list order that lists the
    // file wins.
    const QString f = ficheiroDaChave(chave);
    for (const ClienteLinux& c : clientesLinux())
        if (c.ficheiros().contains(f)) return &c;
    return nullptr;
}

QList<ContaCorreio> contasLinux(const ClienteLinux& c) {
    QList<ContaCorreio> contas;
    const QStringList ficheiros = c.ficheiros();
    for (const QString& f : ficheiros) {
        QList<ContaCorreio> deste = c.servidores(lerTudo(f), f);
        // A profile other than the one the client opens says whose it is.
        if (c.formato == &kFormatoPrefs && f != ficheiros.first())
            for (ContaCorreio& x : deste) x.nome += QStringLiteral(" (perfil ") + QFileInfo(f).dir().dirName() + QLatin1Char(')');
        contas += deste;
    }
    if (c.identidades) c.identidades(contas);
    return contas;
}
