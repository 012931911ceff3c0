#pragma once
// Shared helpers for the tests: a private HOME per test and waiting on the event loop.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <netinet/in.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <ostream>

#include "platform/registry_store.h"

// Points HOME and the XDG folders at a fresh temporary directory for one test.
class TempHome {
public:
    // pasta: a folder inside the temporary one to be the home, named as a user's may be.
    explicit TempHome(const QString& pasta = {}) {
        home_ = pasta.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + pasta;
        QDir().mkpath(home_);
        qputenv("HOME", home_.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home_ + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (home_ + "/etc-xdg").toUtf8());
        RegistryStore::closeAll();
    }
    ~TempHome() { RegistryStore::closeAll(); }
    QString path() const { return home_; }

private:
    QTemporaryDir dir_;
    QString home_;
};

// A stretch of a test run as an ordinary user (nobody) when the tests run as root, for whom no
// folder is unreadable; the test's home becomes that user's. Root comes back at its end.
class ComoUtilizadorComum {
public:
    explicit ComoUtilizadorComum(const TempHome& home) {
        if (::getuid() != 0) return;
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        ::chown(QFile::encodeName(home.path()).constData(), kNobody, kNobody);
        while (it.hasNext()) ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody);
        activo_ = ::setresgid(kNobody, kNobody, 0) == 0 && ::setresuid(kNobody, kNobody, 0) == 0;
        EXPECT_TRUE(activo_) << "could not become an ordinary user";
    }
    ~ComoUtilizadorComum() {
        if (!activo_) return;
        EXPECT_EQ(::setresuid(0, 0, 0), 0);
        EXPECT_EQ(::setresgid(0, 0, 0), 0);
    }
    ComoUtilizadorComum(const ComoUtilizadorComum&) = delete;
    ComoUtilizadorComum& operator=(const ComoUtilizadorComum&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool activo_ = false;
};

// Every file under a folder, one after another: what a secret must not be found in.
// A program the test started, ended with the test: asked first, then killed.
struct Processo {
    QProcess p;
    ~Processo() {
        if (p.state() == QProcess::NotRunning) return;
        p.closeWriteChannel();
        p.terminate();
        if (!p.waitForFinished(5000)) p.kill();
        p.waitForFinished(2000);
    }
};

// A file's bytes; "<missing>" when it cannot be read.
inline QByteArray bytesDe(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QByteArray todosOsFicheiros(const QString& pasta) {
    QByteArray tudo;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) tudo += f.readAll();
    }
    return tudo;
}

// 127.0.0.1 and a port, for a raw socket of a test's own.
inline sockaddr_in enderecoLocal(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Byte arrays print as text in test failures.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << ::testing::PrintToString(bytes.toStdString()); }
inline void PrintTo(const QString& text, std::ostream* os) { *os << ::testing::PrintToString(text.toStdString()); }
