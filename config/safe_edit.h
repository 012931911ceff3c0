#pragma once
// Writing a mail client's own configuration file: a copy of the original beside it before the
// first change, the new text through a temporary file and a rename, the original's mode and
// owner kept on both (some clients refuse a file that others can read).
#include <QByteArray>
#include <QString>

// Where the copy of the original lies: "<file>.zarp-anterior".
QString copiaAnterior(const QString& ficheiro);

// Copies the file beside itself unless a copy is there already.
bool guardarCopia(const QString& ficheiro, QString& motivo);

// Puts bytes in place of the file, keeping the first original as its copy. False, with the file
// as it was, when anything fails; motivo then says what.
bool gravarFicheiroCliente(const QString& ficheiro, const QByteArray& bytes, QString& motivo);
