#include "ko/Time.h"

#include "ko/platform/Clock.h"

namespace ko {

namespace {
struct ClockStart {
    std::uint64_t counter;       // monotonic nanoseconds at the first reading
    std::int64_t calendarBase;   // wall clock at the same moment
};

// Thread-safe first-call initialisation; firstCall tells the initialising caller.
const ClockStart& clockStart(bool* firstCall) {
    static const ClockStart start = [firstCall] {
        if (firstCall) *firstCall = true;
        ClockStart s;
        s.calendarBase = platform::realtimeNanoseconds();
        s.counter = platform::monotonicNanoseconds();
        return s;
    }();
    return start;
}
}  // namespace

double getTime() {
    bool first = false;
    const ClockStart& start = clockStart(&first);
    if (first) return 0.0;
    std::uint64_t elapsed = platform::monotonicNanoseconds() - start.counter;
    return static_cast<double>(elapsed) * 1e-9;
}

std::int64_t getTimeCalendarBase() { return clockStart(nullptr).calendarBase; }

}  // namespace ko
