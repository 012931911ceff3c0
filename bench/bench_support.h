#pragma once
// What the benchmarks share: a private HOME, zarpp's start and peak memory, retried sessions.
#include <QFile>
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
inline double session(uint16_t port, const char* data, size_t size, bool declareSize = true) {
    for (int tries = 0; tries < 100; ++tries) {
        try {
            return sendSession(port, data, size, declareSize);
        } catch (const std::exception&) {
            QThread::msleep(20);
        }
    }
    throw std::runtime_error("the relay never took the message");
}
