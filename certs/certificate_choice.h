#pragma once
// Which certificate the relay signs with, settled once at start-up.
#include <QList>

#include "platform/certificado.h"
#include "settings/settings_record.h"

// Settles name, serial and the two flags on the record from the qualifying certificates.
void escolherCertificadoInicial(Configuracao& c, const QList<Certificado>& qualificados);
