/*
 * Replaces a mail client's configuration file without losing it. The original's mode and owner are
 * read once with stat, a one-time copy is written beside it, and the new bytes go through
 * QSaveFile's temporary file and rename. gravarFicheiroCliente chains these steps with &&, so the
 * first failure stops the rest and leaves motivo set.
 */
#include "config/safe_edit.h"

#include <QFile>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A whole file written beside its final name and renamed over it, with the given mode and owner.
bool gravarAtomico(const QString& destino, const QByteArray& bytes, const struct stat& como, QString& motivo) {
    QSaveFile f(destino);
    if (!f.open(QIODevice::WriteOnly)) {
        motivo = f.errorString();
        return false;
    }
    // The handle is the temporary file's, so mode and owner are set on it before the rename puts
    // it in place.
    const int fd = static_cast<int>(f.handle());
    // The owner can only be kept by whoever may give it; the mode always is.
    if (::fchmod(fd, como.st_mode & 07777) != 0 ||
        (::geteuid() == 0 && ::fchown(fd, como.st_uid, como.st_gid) != 0) || f.write(bytes) != bytes.size()) {
        motivo = f.errorString();
        // Discarding the temporary file leaves the destination exactly as it was.
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        motivo = f.errorString();
        return false;
    }
    return true;
}
}  // namespace

QString copiaAnterior(const QString& ficheiro) { return ficheiro + QStringLiteral(".zarp-anterior"); }

namespace {
bool comoE(const QString& ficheiro, struct stat& como, QString& motivo) {
    if (::stat(QFile::encodeName(ficheiro).constData(), &como) == 0) return true;
    motivo = QStringLiteral("Não foi possível ler ") + ficheiro;
    return false;
}
}  // namespace

bool guardarCopia(const QString& ficheiro, QString& motivo) {
    struct stat como {};
    if (!comoE(ficheiro, como, motivo)) return false;
    // An existing copy is never overwritten, so it keeps the first original even after several
    // edits.
    if (QFile::exists(copiaAnterior(ficheiro))) return true;
    QFile original(ficheiro);
    if (!original.open(QIODevice::ReadOnly)) {
        motivo = QStringLiteral("Não foi possível ler ") + ficheiro;
        return false;
    }
    return gravarAtomico(copiaAnterior(ficheiro), original.readAll(), como, motivo);
}

bool gravarFicheiroCliente(const QString& ficheiro, const QByteArray& bytes, QString& motivo) {
    struct stat como {};
    return comoE(ficheiro, como, motivo) && guardarCopia(ficheiro, motivo) && gravarAtomico(ficheiro, bytes, como, motivo);
}
