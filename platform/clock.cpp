/*
 * A process-wide clock: the fixed moment while one is set, otherwise the system time.
 */
#include "platform/clock.h"

namespace {
std::optional<QDateTime> fixed;
}

QDateTime Clock::now() { return fixed ? *fixed : QDateTime::currentDateTime(); }

void Clock::fix(std::optional<QDateTime> moment) { fixed = std::move(moment); }
