#pragma once
// msmtp (as mutt and neomutt send through it): the accounts of ~/.msmtprc or
// $XDG_CONFIG_HOME/msmtp/config.
#include "config/linux_clients.h"

ClienteLinux clienteMsmtp();
// Every "account NAME" with what "defaults" and its parent give it; chave is "<file>:NAME".
QList<ContaCorreio> contasMsmtp(const QByteArray& texto, const QString& ficheiro);
