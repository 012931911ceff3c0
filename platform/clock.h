#pragma once
// The one clock of the program. Tests fix it to a moment of their choosing.
#include <QDateTime>
#include <optional>

namespace Clock {
QDateTime now();
void fix(std::optional<QDateTime> moment);  // nullopt returns to the real time
}
