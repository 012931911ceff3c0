#pragma once
// msmtp's configuration (~/.msmtprc or $XDG_CONFIG_HOME/msmtp/config), as mutt and neomutt
// send through it: its accounts, and one of them pointed at the relay.
#include <QByteArray>
#include <QList>
#include <QString>

#include "config/accounts.h"

// The file msmtp reads; empty when there is none.
QString ficheiroMsmtp();

// Every "account NAME" with what "defaults" gives it; chave is "<file>:NAME".
QList<ContaCorreio> contasMsmtp(const QByteArray& texto, const QString& ficheiro);

// The text with the account's host, port and TLS pointed at the relay on this machine; every
// other line stays as it was. Where "auth on" would pick no password method over a plain hop,
// the method is named. Empty when the account is not in the text.
QByteArray redireccionarMsmtp(const QByteArray& texto, const QString& conta, quint16 portaRelay);
