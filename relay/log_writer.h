#pragma once
// Saves a trace or a message copy in the user's documents folder. The files hold
// private mail, so only the user may read them, and no file is ever written over.
#include <QByteArray>
#include <QString>

// Writes bytes under name_YMD_HMS.txt (numbers without leading zeros) in the log
// folder, or at the path name when caminhoCompleto is set. Returns the path written,
// or "" when the file could not be written.
QString escreveFicheiro(const QByteArray& bytes, const QString& nome, bool caminhoCompleto = false);
// Text is saved in the one-byte code page.
QString escreveFicheiro(const QString& text, const QString& nome, bool caminhoCompleto = false);
