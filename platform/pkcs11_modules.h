#pragma once
// The PKCS #11 modules behind the user's certificates: the ones the settings name ("Modulos
// PKCS11"), the smart-card and token modules the machine registers with p11-kit, and NSS's
// softoken over each certificate database of the user (Thunderbird's profiles, ~/.pki/nssdb).
#include <QList>
#include <QString>

struct ModuloPkcs11 {
    QString ficheiro;
    QString parametros;  // the module's initialisation text; empty for most
    QString lugar;       // the place its certificates are shown as; empty: the token's label
};

QList<ModuloPkcs11> modulosPkcs11();
