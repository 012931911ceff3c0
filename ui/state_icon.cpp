/*
 * Builds the state icons from the PNG files in the program's resources, one file per size, for Qt
 * to choose among.
 */
#include "ui/state_icon.h"

namespace {
QIcon icone(const char* nome) {
    QIcon icon;
    for (const int lado : {16, 22, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(nome)).arg(lado), QSize(lado, lado));
    return icon;
}
}  // namespace

QIcon iconeEstado(bool activo) { return icone(activo ? "activo" : "inactivo"); }

QIcon iconeAviso() { return icone("aviso"); }
