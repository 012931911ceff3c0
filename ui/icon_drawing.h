#pragma once
// The relay's state icons, drawn in code so that every size is sharp: a sealed envelope,
// green with a tick while active, grey with a bar while inactive, amber with a mark of
// exclamation while a check found a fault.
#include <QImage>

enum class Selo { Activo, Inactivo, Aviso };

QImage desenharIcone(Selo selo, int lado);
// The file name's stem of a state's pictures: "activo", "inactivo", "aviso".
const char* nomeSelo(Selo selo);
