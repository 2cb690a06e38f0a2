/*
 * Reads the monotonic and wall clocks as one nanosecond count each, and splits a count of whole
 * seconds into calendar fields through the C library's reentrant UTC or local conversion.
 */
#include "ko/platform/Clock.h"

#include <ctime>

namespace ko::platform {

std::uint64_t monotonicNanoseconds() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are scaled by 10^9 and the nanosecond part is added, so 3 s and 250 ns give
    // 3000000250.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::int64_t realtimeNanoseconds() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool breakDownTime(std::int64_t seconds, bool local, CalendarTime& out) noexcept {
    // Clearing out first means a failed conversion leaves every field zero.
    out = CalendarTime{};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!(local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm))) return false;
    // tm counts years from 1900 and months from 0, so tm_mon 11 becomes month 12.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return true;
}

}  // namespace ko::platform
