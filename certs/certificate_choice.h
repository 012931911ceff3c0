#pragma once
// Which certificate the relay signs with, settled once at start-up.
#include <QList>

#include "platform/certificate_component.h"
#include "settings/settings_record.h"

struct EmissorConfiavel {
    QString subject, issuer, serial, validFrom, validTo, thumbprint, extra;
};

// The trusted issuer table, filled once at start-up.
const QList<EmissorConfiavel>& tabelaEmissores();
void criarTabelaEmissores();

// The user's certificates that qualify for the service. The trust, usage and
// sender filters arrive with the certificate discovery work; until then no
// certificate qualifies, which the callers already handle as "none found".
QList<Certificado> GetCertificados(CertificateComponent& component);

// Settles name, serial and the two flags on the record from the qualifying certificates.
void escolherCertificadoInicial(Configuracao& c, const QList<Certificado>& qualificados);
