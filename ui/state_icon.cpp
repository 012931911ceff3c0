#include "ui/state_icon.h"

QIcon iconeEstado(bool activo) {
    QIcon icon;
    for (const int lado : {16, 22, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(activo ? "activo" : "inactivo").arg(lado), QSize(lado, lado));
    return icon;
}
