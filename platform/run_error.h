#pragma once
// A trapped run-time error: the number and text the user is shown.
#include <QString>

struct RunError {
    long number = 0;
    QString description;
};
