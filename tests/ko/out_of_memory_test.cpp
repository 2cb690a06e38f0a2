#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "ko/Allocator.h"
#include "ko/Log.h"
#include "ko/String.h"

namespace {

std::size_t g_failMalloc = 0;
std::size_t g_failRealloc = 0;
void* failingMalloc(std::size_t n) { return n == g_failMalloc ? nullptr : std::malloc(n); }
void* failingRealloc(void* p, std::size_t n) { return n == g_failRealloc ? nullptr : std::realloc(p, n); }

std::vector<std::string> g_alerts;
bool recordAlert(const char* text, const char* caption) {
    g_alerts.push_back(std::string(caption) + "|" + text);
    return false;
}

// One test: the report's first ALERT happens once per process.
TEST(OutOfMemory, FirstFailureAlertsLaterOnesLogErrors) {
    std::vector<std::string> lines;
    int sink = ko::Logger::addSink(ko::LOG_LINE_LEVEL | ko::LOG_LINE_CATEGORY, {ko::LogFilter{}},
                                   [&](const char* line, std::uint64_t n) { lines.emplace_back(line, n); });
    auto previousAlert = ko::Logger::setAlertCallback(&recordAlert);
    ko::setMallocHook(&failingMalloc);
    ko::setReallocHook(&failingRealloc);
    EXPECT_FALSE(ko::outOfMemoryReported());

    // A failed vector growth ends with std::bad_alloc and keeps the elements.
    ko::vector<char> v{'a', 'b'};
    g_failMalloc = 12345;
    EXPECT_THROW(v.reserve(12345), std::bad_alloc);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1], 'b');
    EXPECT_TRUE(ko::outOfMemoryReported());

    // A StackString growing its heap block reports "ko_realloc" with the new size.
    ko::StackStringBuf<8> s;
    s.assign("0123456789");  // heap: floor(10 * 1.8 + 1) = 19 bytes
    g_failRealloc = 181;     // floor(100 * 1.8 + 1)
    EXPECT_THROW(s.assign(std::string(100, 'x')), std::bad_alloc);
    EXPECT_EQ(s.view(), "0123456789");

    // A byte count that does not fit is refused before malloc is asked.
    EXPECT_THROW(ko::allocator<std::uint64_t>().allocate(SIZE_MAX / 4), std::bad_alloc);
    // Sizes of 2^63 bytes and more are reported unsigned.
    g_failMalloc = std::size_t(1) << 63;
    EXPECT_THROW(ko::allocator<char>().allocate(g_failMalloc), std::bad_alloc);

    ko::setMallocHook(nullptr);
    ko::setReallocHook(nullptr);
    ko::Logger::setAlertCallback(previousAlert);
    ko::Logger::removeSink(sink);

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ALERT   VIDADIDADURU: Out of memory in ko_malloc for 12345 bytes.\n",
                         "ERROR   VIDADIDADURU: More out of memory in ko_realloc for 181 bytes.\n",
                         "ERROR   VIDADIDADURU: More out of memory in ko_malloc for 18446744073709551615 bytes.\n",
                         "ERROR   VIDADIDADURU: More out of memory in ko_malloc for 9223372036854775808 bytes.\n",
                     }));
    EXPECT_EQ(g_alerts, std::vector<std::string>{"ALERT  |Out of memory in ko_malloc for 12345 bytes."});
}

}  // namespace
