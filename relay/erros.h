#pragma once
// The Portuguese texts shown for socket and run-time error numbers.
#include <QString>

// "" for a number the table does not hold; line breaks are CR LF.
QString Erros(long number);
