#pragma once
// The port below 1024 that the installed relay may bind through its file capability. The
// port is taken first thing, before anything the environment can make the process load (Qt's
// and the desktop's plugins and modules), and then every capability is dropped: no code that
// another local user could slip in may bind a port the user's mail client looks for.
#include <QtGlobal>

// True when the process runs as an ordinary user with capabilities of its own.
bool temCapacidades();
// Binds and listens on 127.0.0.1:port and keeps the descriptor for the listener; false when
// the port cannot be taken now (the listener then reports it when it binds).
bool reservarPorta(quint16 port);
// The reserved descriptor for that port, handed over once; -1 when there is none.
int descritorReservado(quint16 port);
// Clears the effective, permitted, inheritable and ambient capability sets.
void largarCapacidades();
