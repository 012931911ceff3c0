#pragma once
// Confirming an account: the account sends to the relay from now on, and the relay
// learns the server and port the account used, to pass plain mail on to them.
#include "config/accounts.h"

inline const QString kServidorOmissao = QStringLiteral("smtp.zarp.ostraline.pt");

void redireccionar(const QList<ContaCorreio>& contas, const QString& nome, int tipoCliente);
// The relay takes the account's server, port and security as its own, and its key as "Chave";
// an account that already sends to the relay leaves them alone.
void registarServidorAnterior(const ContaCorreio& c);
// The relay is installed on this machine: its pending first start is taken off.
bool relayInstalado();
