#pragma once
// What the benchmarks share: a private HOME, zarpp's start and peak memory, retried sessions.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <stdexcept>

#include "bench/smtp_sink.h"
#include "settings/registo.h"

// Points HOME and the XDG folders at a folder of the benchmark's, on the offscreen platform.
inline void apontarHome(const QString& home) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (home + QStringLiteral("/etc-xdg")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The tests' development CA's user certificate (ana@origem.pt) for signing, and its issuers
// trusted for this HOME alone.
inline void instalarCertificados(const QString& home, const QString& devca) {
    const QString stores = home + QStringLiteral("/.local/share/Ostraline/ZARP Plug-in/certs/");
    for (const char* s : {"My", "Ca", "Root"}) QDir().mkpath(stores + QString::fromLatin1(s));
    QFile::copy(devca + QStringLiteral("/ana.p12"), stores + QStringLiteral("My/ana.p12"));
    QFile::copy(devca + QStringLiteral("/inter.crt"), stores + QStringLiteral("Ca/inter.crt"));
    QFile::copy(devca + QStringLiteral("/root.crt"), stores + QStringLiteral("Root/root.crt"));
    QProcess fp;
    fp.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), devca + QStringLiteral("/root.crt"),
                                         QStringLiteral("-noout"), QStringLiteral("-fingerprint"), QStringLiteral("-sha1")});
    fp.waitForFinished();
    RegistryStore::of(Hive::LocalMachine, true).setValue(
        kChaveZarp, {QStringLiteral("Emissores"), REG_SZ, fp.readAllStandardOutput().trimmed().split('=').value(1)});
}

// A peak resident size in KB, from the kernel's record of the process.
inline long peakKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// True once a started zarpp says it listens.
inline bool waitListening() {
    for (int i = 0; i < 300; ++i) {
        RegistryStore::closeAll();
        if (lerValor(Hive::CurrentUser, kChaveZarp, QStringLiteral("Utiliza")) == QStringLiteral("Sim")) return true;
        QThread::msleep(20);
    }
    return false;
}

// One session in seconds, retried while the relay still finishes the previous one.
inline double session(uint16_t port, const char* data, size_t size, bool declareSize = true, size_t slice = 0) {
    for (int tries = 0; tries < 100; ++tries) {
        try {
            return sendSession(port, data, size, declareSize, slice);
        } catch (const std::exception&) {
            QThread::msleep(20);
        }
    }
    throw std::runtime_error("the relay never took the message");
}
