#pragma once
// The development CA's files put in the test user's certificate stores, and its root
// trusted the way an administrator would: through the machine-wide "Emissores".
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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
struct Verified {
    int status = -1;
    QByteArray content, printed;
};

// openssl checks the S/MIME message with the development root as its only trust anchor.
inline Verified verify(const QByteArray& message) {
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("m.eml")));
    EXPECT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(message);
    in.close();
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-in"), in.fileName(),
                                        QStringLiteral("-CAfile"), path(QStringLiteral("root.crt")), QStringLiteral("-no-CApath"),
                                        QStringLiteral("-no-CAstore"), QStringLiteral("-out"), dir.filePath(QStringLiteral("c"))});
    p.waitForFinished(10000);
    Verified v{p.exitCode(), {}, p.readAllStandardError()};
    QFile c(dir.filePath(QStringLiteral("c")));
    if (c.open(QIODevice::ReadOnly)) v.content = c.readAll();
    p.start(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
                                        QStringLiteral("-in"), in.fileName()});
    p.waitForFinished(10000);
    v.printed += p.readAllStandardOutput();
    return v;
}

// gpgsm, a second verifier, on the signature of an S/MIME message and the content it signs,
// trusting the development root alone. Its exit status and what it said.
inline std::pair<int, QByteArray> verifyGpgsm(const QByteArray& message, const QByteArray& content) {
    QTemporaryDir dir;
    auto run = [&dir](const QString& program, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GNUPGHOME"), dir.path());
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(20000);
        return std::pair{p.exitCode(), p.readAllStandardError()};
    };
    auto escrever = [&dir](const char* nome, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(nome)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString eml = escrever("m.eml", message), dados = escrever("dados", content);
    escrever("trustlist.txt", openssl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                                       QStringLiteral("-sha1"), QStringLiteral("-in"), path(QStringLiteral("root.crt"))})
                                  .section(QLatin1Char('='), 1)
                                  .toLatin1() +
                              " S relax\n");
    escrever("gpgsm.conf", "disable-crl-checks\n");
    run(QStringLiteral("gpgsm"), {QStringLiteral("--batch"), QStringLiteral("--import"), path(QStringLiteral("root.crt"))});
    run(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-in"), eml, QStringLiteral("-outform"),
                                    QStringLiteral("DER"), QStringLiteral("-out"), dir.filePath(QStringLiteral("sig.der"))});
    return run(QStringLiteral("gpgsm"), {QStringLiteral("--batch"), QStringLiteral("--verify"), dir.filePath(QStringLiteral("sig.der")), dados});
}
}  // namespace devca
