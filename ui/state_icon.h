#pragma once
// The state icons, from the program's resources.
#include <QIcon>

QIcon iconeEstado(bool activo);
// The third picture: a check found a fault.
QIcon iconeAviso();
