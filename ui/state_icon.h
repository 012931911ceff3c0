#pragma once
// The active and inactive state icons, from the program's resources.
#include <QIcon>

QIcon iconeEstado(bool activo);
