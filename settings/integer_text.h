#pragma once
// Stored numbers are decimal text; a text that is not a 16-bit integer is a run-time
// error (13 type mismatch, 6 overflow) that the caller's error trap reports.
#include <QString>

#include "platform/run_error.h"

qint16 toInteger16(const QString& text);
// A TCP port, 1 to 65535; anything else is an overflow or a mismatch as above.
quint16 toPort(const QString& text);
