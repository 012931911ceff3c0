#pragma once
// The contacts file that users move between machines: a header, one record per
// contact ("name ; address ; option"), a trailer, in Windows-1252 with CR LF.
#include <QByteArray>
#include <QList>

#include "settings/contacts.h"

QByteArray textoContactos(const QList<Contacto>& contactos);
// A field that would break its record in the file: it holds the separator " ; " or a line break.
bool partiriaRegisto(const QString& campo);

struct LeituraContactos {
    QList<Contacto> contactos;  // the records before the first malformed one
    int linhaErro = 0;          // the file's line of that record; 0 when all were read
};
LeituraContactos lerContactos(const QByteArray& bytes);
