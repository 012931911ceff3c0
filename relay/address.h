#pragma once
// Addresses out of MAIL FROM and RCPT TO lines.
#include <QByteArray>
#include <QString>

// The text between the first "<" and the next ">", trimmed. Without "<", the first
// word after the colon: ESMTP parameters such as SIZE= are never part of it.
QByteArray extraiEndereco(const QByteArray& line);

// Why an address cannot be used, as the alert names it: "@", "," or "ESPAÇO"; "" when it is fine.
QString defeitoEndereco(const QByteArray& address);

// The SIZE= parameter of a MAIL FROM line, -1 when it has none that reads as a number.
qint64 tamanhoDeclarado(const QByteArray& line);
