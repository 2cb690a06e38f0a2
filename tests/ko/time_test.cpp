#include <gtest/gtest.h>

#include <ctime>

#include "ko/Time.h"

namespace {

// Whole seconds of the precise wall clock (time() reads a coarser clock that
// can lag behind it across a second boundary).
std::int64_t wallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec);
}

// One test: the clock's first reading must happen here.
TEST(GetTime, FirstCallIsZeroThenMonotonicAndAnchoredToWallClock) {
    const std::int64_t before = wallSeconds();
    EXPECT_EQ(ko::getTime(), 0.0);
    double last = 0.0;
    for (int i = 0; i < 1000; ++i) {
        double t = ko::getTime();
        EXPECT_GE(t, last);
        last = t;
    }
    const std::int64_t base = ko::getTimeCalendarBase();
    // The base is the wall clock at the first reading, with sub-second precision.
    EXPECT_GE(base / 1000000000, before);
    EXPECT_LE(base / 1000000000, wallSeconds());
    EXPECT_EQ(ko::getTimeCalendarBase(), base);
}

}  // namespace
