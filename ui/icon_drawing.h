#pragma once
// The relay's two state icons, drawn in code so that every size is sharp: a sealed
// envelope, green with a tick while active, grey with a bar while inactive.
#include <QImage>

QImage desenharIcone(bool activo, int lado);
