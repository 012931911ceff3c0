#pragma once
// The issuers whose certificates the service accepts: the built-in rows and the
// administrator's additions.
#include <QList>
#include <QString>

struct EmissorConfiavel {
    QString subject, issuer, serial, validFrom, validTo, thumbprint, extra;
};

const QList<EmissorConfiavel>& tabelaEmissores();

// Fills the table once at start-up: the 16 built-in rows, then one row per thumbprint
// of the machine-wide "Emissores" (never the user's: nothing a user writes may make a
// certificate trusted).
void criarTabelaEmissores();

// "AB CD ..;ef01.." → the 40-digit thumbprints it lists, upper case; malformed entries are left out.
QStringList thumbprintsEmissores(const QString& valor);
