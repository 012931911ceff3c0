#pragma once
// The Linux mail clients the assistant knows: where their files lie, their accounts, the lines
// that point an account at a server, and whether the client is open.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "config/accounts.h"
#include "config/line_edit.h"

struct ClienteLinux {
    QString nome;  // as step 0 shows it
    QString onde;  // where its configuration lies, for the tooltip
    const Formato* formato;
    // Its files that hold outgoing servers, on this machine.
    QStringList (*ficheiros)();
    // The accounts of one such file: servers, ports and security; chave is "<file>" or "<file>:<section>".
    QList<ContaCorreio> (*servidores)(const QByteArray& texto, const QString& ficheiro);
    // Names and addresses kept in other files; null when the file has them.
    void (*identidades)(QList<ContaCorreio>& contas);
    // The changes that point the account at host:porta with that security.
    QList<Alteracao> (*apontar)(const QByteArray& texto, const ContaCorreio& c, const QString& host, quint16 porta,
                                const QString& seguranca);
    // The client is running with this file in use.
    bool (*emUso)(const QString& ficheiro);
    // Another program that owns the file takes the new text: empty when it did, otherwise why not;
    // nullopt (or null) when the file is written directly.
    std::optional<QString> (*gravarOutraVia)(const QString& ficheiro, const QByteArray& texto) = nullptr;
    // Why the account cannot be redirected at all; nullopt (or null) when it can.
    std::optional<QString> (*recusa)(const ContaCorreio& c) = nullptr;
    // Other files of the same form that must take the same change, or the client undoes it.
    QStringList (*acompanham)(const QString& ficheiro, const ContaCorreio& c) = nullptr;
};

// Thunderbird, Evolution, KMail, Claws Mail and msmtp, in the order step 0 shows them.
const QList<ClienteLinux>& clientesLinux();
// The client whose file an account key names; null when none does.
const ClienteLinux* clienteDaChave(const QString& chave);

// Every account of the client, its first files first.
QList<ContaCorreio> contasLinux(const ClienteLinux& c);

// An account key's file and section.
QString ficheiroDaChave(const QString& chave);
QByteArray seccaoDaChave(const QString& chave);
