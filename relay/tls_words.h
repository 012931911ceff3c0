#pragma once
// A refused server certificate in the user's words.
#include <QString>
#include <QStringList>

#include "platform/tls_check.h"

QString motivoTls(FalhaTls f);
// Every reason the certificate was refused, in words; empty when the handshake failed otherwise.
QStringList motivosTls(const ResultadoTls& r);
