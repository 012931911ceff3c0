#pragma once
// A refused server certificate in the user's words.
#include <QString>

#include "platform/tls_check.h"

QString motivoTls(FalhaTls f);
