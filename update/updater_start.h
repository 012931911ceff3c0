#pragma once
// Starts the downloaded updater on its own, so it outlives the relay it replaces.
#include <QString>

// Makes the file executable by its owner alone and starts it detached in its folder.
// False when it could not be started.
bool iniciarActualizador(const QString& ficheiro);
