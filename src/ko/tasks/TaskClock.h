#pragma once
#include <chrono>
namespace ko::detail {
// Seconds on a monotonic clock.
inline double taskClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace ko::detail
