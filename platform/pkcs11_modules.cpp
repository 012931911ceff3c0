#include "platform/pkcs11_modules.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <p11-kit/p11-kit.h>

#include "platform/relay_accounts.h"
#include "platform/thunderbird_profiles.h"

namespace {
const QString kChave = QStringLiteral("Software\\Ostraline\\ZARP Plug-in");

// The modules p11-kit registers, by file; its trust module holds authorities, never a user's key.
QStringList registados() {
    QStringList f;
    CK_FUNCTION_LIST** m = p11_kit_modules_load(nullptr, P11_KIT_MODULE_UNMANAGED);
    for (CK_FUNCTION_LIST** i = m; i && *i; ++i) {
        char* nome = p11_kit_module_get_filename(*i);
        const QString ficheiro = nome ? QFile::decodeName(nome) : QString();
        free(nome);
        if (!ficheiro.isEmpty() && !ficheiro.contains(QStringLiteral("p11-kit-trust"))) f << ficheiro;
    }
    if (m) p11_kit_modules_release(m);
    return f;
}

// "Modulos PKCS11": the user's, else the machine-wide one.
QStringList doRegisto() {
    QString v = lerTextoUtf8(Hive::CurrentUser, kChave, QStringLiteral("Modulos PKCS11"));
    if (v.isEmpty()) v = lerTextoUtf8(Hive::LocalMachine, kChave, QStringLiteral("Modulos PKCS11"));
    return v.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString softoken() {
    for (const char* f : {"/usr/lib/x86_64-linux-gnu/libsoftokn3.so", "/usr/lib/aarch64-linux-gnu/libsoftokn3.so",
                          "/usr/lib64/libsoftokn3.so", "/usr/lib/libsoftokn3.so"})
        if (QFile::exists(QString::fromLatin1(f))) return QString::fromLatin1(f);
    return {};
}

// NSS's softoken over one database folder, read-only: Thunderbird may hold it open meanwhile.
ModuloPkcs11 nss(const QString& modulo, const QString& pasta, const QString& lugar) {
    const QString p = QStringLiteral("configdir='sql:%1' certPrefix='' keyPrefix='' secmod='secmod.db' flags='readOnly'").arg(pasta);
    return {modulo, p, lugar};
}

// "abcd.default-release" is the profile "default-release".
QString nomePerfil(const QString& pasta) {
    const QString n = QDir(pasta).dirName();
    return n.contains(QLatin1Char('.')) ? n.mid(n.indexOf(QLatin1Char('.')) + 1) : n;
}
}  // namespace

QList<ModuloPkcs11> modulosPkcs11() {
    QList<ModuloPkcs11> m;
    // A module the settings name comes before the machine's: it may stand in for one of them.
    for (const QString& f : doRegisto() + registados())
        if (std::none_of(m.begin(), m.end(), [&f](const ModuloPkcs11& x) { return x.ficheiro == f; })) m.append({f, {}, {}});
    const QString soft = softoken();
    if (soft.isEmpty()) return m;
    for (const QString& perfil : perfisThunderbird())
        // A quote in the path would end the parameter early.
        if (QFile::exists(perfil + QStringLiteral("/cert9.db")) && !perfil.contains(QLatin1Char('\'')))
            m.append(nss(soft, perfil, QStringLiteral("Thunderbird (perfil %1)").arg(nomePerfil(perfil))));
    const QString partilhada = QDir::homePath() + QStringLiteral("/.pki/nssdb");
    if (QFile::exists(partilhada + QStringLiteral("/cert9.db")) && !partilhada.contains(QLatin1Char('\'')))
        m.append(nss(soft, partilhada, QStringLiteral("NSS (~/.pki/nssdb)")));
    return m;
}
