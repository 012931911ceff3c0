#pragma once
// Pointing a Linux client's account at the relay, and putting it back as it was.
#include <QString>

#include "config/linux_clients.h"

// The port the relay listens on: "Porta Local", the machine-wide one, or 25.
quint16 portaLocalRelay();

// Empty when the account now sends to the relay and the relay knows its former server;
// otherwise what the user must hear, and nothing was written.
QString redireccionarLinux(const ClienteLinux& cliente, const ContaCorreio& conta);

// The account the relay's "Chave" names gets back its former server, port and security.
// Empty when done; otherwise why not.
QString reporLinux();
