/*
 * Makes the downloaded file executable by its owner only and launches it detached from its own
 * folder, with standard input taken from the null device.
 */
#include "update/updater_start.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

bool iniciarActualizador(const QString& ficheiro) {
    if (!QFile::setPermissions(ficheiro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) return false;
    QProcess p;
    p.setProgram(QFileInfo(ficheiro).absoluteFilePath());
    p.setWorkingDirectory(QFileInfo(ficheiro).absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    return p.startDetached();
}
