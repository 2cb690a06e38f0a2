#include <gtest/gtest.h>

#include <ctime>

#include "ko/Time.h"

namespace {

// One test: the clock's first reading must happen here.
TEST(GetTime, FirstCallIsZeroThenMonotonicAndAnchoredToWallClock) {
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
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
    EXPECT_LE(base / 1000000000, static_cast<std::int64_t>(std::time(nullptr)));
    EXPECT_EQ(ko::getTimeCalendarBase(), base);
}

}  // namespace
