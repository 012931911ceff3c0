#pragma once
// Pointing a Linux client's account at the relay, and putting it back as it was. Each
// redirected account is one entry of the relay's "Contas": its senders, its former server,
// and the lines its files held.
#include <QString>

#include "config/linux_clients.h"

// The port the relay listens on: "Porta Local", the machine-wide one, or 25.
quint16 portaLocalRelay();

inline const QString kJaAponta = QStringLiteral("A conta já aponta para o ZARP Plug-in: nada foi alterado.");

// The account sends to the relay already (redirected by the assistant, or by hand).
bool jaRedireccionada(const ContaCorreio& conta);

// Empty when the account now sends to the relay and the relay knows its former server;
// otherwise what the user must hear, and nothing was written.
QString redireccionarLinux(const ClienteLinux& cliente, const ContaCorreio& conta);

// The redirected account of that key gets back what its files held. Empty when done; otherwise why not.
QString reporLinux(const QString& chave);
// Every redirected account; the reasons of those that could not be put back, one per line.
QString reporLinux();
