/*
 * Writes a block of bytes either to an exact path or to a new time-stamped file in the documents
 * log folder, creating files readable and writable by the owner only. The text overload converts
 * to the one-byte code page and then takes the byte path. In the folder case, names with suffixes
 * _2, _3 and so on are tried until one can be created as new.
 */
#include "relay/log_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ansi.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {
constexpr auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// After this many names for one time stamp, the write gives up and returns "".
constexpr int kMaxTries = 1000;

// The fields are not padded, so different times can share a name: month 1, day 12 and month 11,
// day 2 both give "112". The suffix loop resolves such clashes.
QString stampedName(const QString& nome) {
    const QDateTime t = Clock::now();
    const QDate d = t.date();
    const QTime h = t.time();
    return QStringLiteral("%1_%2%3%4_%5%6%7").arg(nome).arg(d.year()).arg(d.month()).arg(d.day())
        .arg(h.hour()).arg(h.minute()).arg(h.second());
}

// Creates the file only when no file of that name exists.
bool writeNew(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // NewOnly fails when the file already exists, which closes the gap between the exists check
    // and the open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivate)) return false;
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    // A file that was only partly written is deleted rather than left behind.
    if (!ok) f.remove();
    return ok;
}
}  // namespace

QString escreveFicheiro(const QByteArray& bytes, const QString& nome, bool caminhoCompleto) {
    if (caminhoCompleto) {
        QFile f(nome);
        // The owner-only permissions apply only when the file is created. An existing file keeps
        // its own permissions.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivate)) return {};
        return f.write(bytes) == bytes.size() ? nome : QString();
    }
    const QString folder = Paths::documentsLogFolder();
    if (!QDir().mkpath(folder)) return {};
    // ExeOwner is added because a folder without it cannot be entered.
    QFile::setPermissions(folder, kPrivate | QFileDevice::ExeOwner);
    const QString base = folder + QLatin1Char('/') + stampedName(nome);
    for (int n = 1; n <= kMaxTries; ++n) {
        const QString path = base + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) + QStringLiteral(".txt");
        if (QFileInfo::exists(path)) continue;
        if (writeNew(path, bytes)) return path;
    }
    return {};
}

QString escreveFicheiro(const QString& text, const QString& nome, bool caminhoCompleto) {
    return escreveFicheiro(toAnsi(text), nome, caminhoCompleto);
}
