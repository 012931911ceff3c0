/*
 * Detects whether a mail client is running. It either scans /proc for a process of the current
 * effective user with a given command name, or probes a profile folder's .parentlock for an fcntl
 * write lock and its "lock" link for a live process id.
 */
#include "config/client_running.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool processoDoUtilizador(const QString& nome) {
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numero = false;
        pid.toInt(&numero);
        if (!numero) continue;
        struct stat st {};
        const QByteArray pasta = QFile::encodeName(QStringLiteral("/proc/") + pid);
        // Only processes whose /proc folder belongs to the effective user count.
        if (::stat(pasta.constData(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(comm.readAll().trimmed()) == nome) return true;
    }
    return false;
}

bool perfilEmUso(const QString& pastaPerfil) {
    const QByteArray parentlock = QFile::encodeName(pastaPerfil + QStringLiteral("/.parentlock"));
    const int fd = ::open(parentlock.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        // F_GETLK leaves l_type as F_UNLCK when nothing would block a write lock over the whole
        // file; locks held by this process itself are not reported.
        const bool preso = ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
        ::close(fd);
        if (preso) return true;
    }
    // "lock" points at "address:+pid" (or "address:pid") while Thunderbird runs.
    const QString alvo = QFileInfo(pastaPerfil + QStringLiteral("/lock")).symLinkTarget();
    if (alvo.isEmpty()) return false;
    QString pid = QFileInfo(alvo).fileName().section(QLatin1Char(':'), -1);
    if (pid.startsWith(QLatin1Char('+'))) pid.remove(0, 1);
    bool ok = false;
    const int n = pid.toInt(&ok);
    // kill with signal 0 only probes: success, or EPERM for another user's process, shows that the
    // pid is alive.
    return ok && n > 0 && (::kill(n, 0) == 0 || errno == EPERM);
}
