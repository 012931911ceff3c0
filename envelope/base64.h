#pragma once
// Base64 of RFC 4648 over bytes, as one unbroken line.
#include <QByteArray>

QByteArray Base64Encode(const QByteArray& input);
