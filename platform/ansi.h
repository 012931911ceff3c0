#pragma once
// Windows-1252, the one-byte code page of the files a user moves between machines.
// Characters U+0080..U+009F map to their own byte, so wire bytes read as Latin-1
// are written back unchanged.
#include <QByteArray>
#include <QString>

QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);
// Every character has a byte in Windows-1252.
bool cabeEmAnsi(const QString& text);
