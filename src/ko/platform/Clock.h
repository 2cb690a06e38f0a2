#pragma once
// Clocks and calendar break-down over POSIX.

#include <cstdint>

namespace ko::platform {

// A monotonic clock in nanoseconds (arbitrary origin).
std::uint64_t monotonicNanoseconds() noexcept;

// The wall clock in nanoseconds since 1970-01-01 UTC.
std::int64_t realtimeNanoseconds() noexcept;

struct CalendarTime {
    int year;    // e.g. 2024
    int month;   // 1 to 12
    int day;     // 1 to 31
    int hour;
    int minute;
    int second;
};

// Breaks whole seconds since 1970-01-01 UTC down as UTC or as local time.
// Returns false (out is all zeros) when the time cannot be represented.
bool breakDownTime(std::int64_t seconds, bool local, CalendarTime& out) noexcept;

}  // namespace ko::platform
