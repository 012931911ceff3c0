#pragma once
// Whether a mail client is open: a program of this user by that name, or a Thunderbird profile
// whose lock is held.
#include <QString>

bool processoDoUtilizador(const QString& nome);
// .parentlock holds an fcntl lock, or the "lock" link names a live process.
bool perfilEmUso(const QString& pastaPerfil);
