#pragma once
// The core's clock.

#include <cstdint>

namespace ko {

// Seconds since the first call (which returns exactly 0), from a monotonic clock.
double getTime();

// The calendar time, in nanoseconds since 1970-01-01 UTC, at which getTime()
// reads zero; taken together with the first clock reading.
std::int64_t getTimeCalendarBase();

}  // namespace ko
