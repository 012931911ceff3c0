#pragma once
// Starting the relay with the desktop session: the XDG autostart entry of this user, written
// or removed. The file is the state; nothing of it is kept in the settings.
#include <QString>

// $XDG_CONFIG_HOME/autostart/zarpp.desktop
QString entradaArranque();
bool arranqueActivo();
// Writes the entry for the program at this path, or removes it. Empty when done, otherwise why not.
QString definirArranque(bool activo, const QString& programa);
