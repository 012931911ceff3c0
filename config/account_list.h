#pragma once
// Every account of the Linux clients on this machine, one per server it sends through, with
// where its mail goes: the assistant's list for an administrator or a script.
#include <QList>
#include <QString>
#include <QStringList>

struct LinhaConta {
    QString cliente;
    QString chave;
    QStringList remetentes;
    QString servidor;  // the redirected account's own server, not the relay
    int porta = 25;
    QString seguranca;
    bool redireccionada = false;
};

QList<LinhaConta> listarContas();
// Tab-separated: client, key, senders (";"), server:port, security, "redireccionada" or "-".
QByteArray textoLinha(const LinhaConta& l);
