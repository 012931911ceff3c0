#pragma once
// The development CA's files put in the test user's certificate stores, and its root
// trusted the way an administrator would: through the machine-wide "Emissores".
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "platform/certificate_component.h"
#include "settings/registo.h"

namespace devca {
inline QString path(const QString& file) { return QStringLiteral(TESTS_DIR "/data/devca/") + file; }

// Copies a file of the development CA into a store, under its own name or another.
inline void instalar(const QString& store, const QString& file, const QString& as = {}) {
    const QString folder = CertificateComponent().storeFolder(store);
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + (as.isEmpty() ? file : as);
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(path(file), target)) << target.toStdString();
}

// What openssl prints for a certificate file, after "name=".
inline QString openssl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    EXPECT_TRUE(p.waitForFinished(10000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString thumbprint(const QString& file) {
    const QString line = openssl({QStringLiteral("x509"), QStringLiteral("-in"), path(file), QStringLiteral("-noout"),
                                  QStringLiteral("-fingerprint"), QStringLiteral("-sha1")});
    return line.section(QLatin1Char('='), 1).remove(QLatin1Char(':'));
}

inline void emissores(Hive hive, const QString& value) {
    RegistryStore::of(hive, true).setValue(kChaveZarp, {QStringLiteral("Emissores"), REG_SZ, value.toUtf8()});
    RegistryStore::closeAll();  // the relay opens the machine store read-only
}

// The usual hierarchy: intermediate in "Ca", root in "Root" and trusted.
inline void hierarquia() {
    instalar(QStringLiteral("Ca"), QStringLiteral("inter.crt"));
    instalar(QStringLiteral("Root"), QStringLiteral("root.crt"));
    emissores(Hive::LocalMachine, thumbprint(QStringLiteral("root.crt")));
}
}  // namespace devca
