#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ko/platform/FreeMemory.h"

namespace {

// The resident memory of the process, in bytes.
std::uint64_t residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// 32 MiB in blocks small enough to come from the heap rather than from a
// mapping of their own, written so that they are resident, then freed while a
// block allocated after them stays: the heap keeps their pages until they are
// released.
TEST(FreeMemory, FreedHeapPagesLeaveTheResidentMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in its own quarantine";
#endif
    constexpr std::size_t kBlock = 96 << 10;
    constexpr std::size_t kBlocks = (32 << 20) / kBlock;
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    for (std::size_t k = 0; k < kBlocks; ++k) {
        void* p = std::malloc(kBlock);
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, kBlock);
        blocks.push_back(p);
    }
    void* after = std::malloc(kBlock);
    ASSERT_NE(after, nullptr);
    std::memset(after, 1, kBlock);
    const std::uint64_t full = residentBytes();
    for (void* p : blocks) std::free(p);

    ko::platform::releaseFreeMemory();
    EXPECT_LT(residentBytes() + (24u << 20), full);
    // The block in use is untouched, and the released pages can be used again.
    EXPECT_EQ(static_cast<unsigned char*>(after)[kBlock - 1], 1);
    void* again = std::malloc(kBlock);
    ASSERT_NE(again, nullptr);
    std::memset(again, 2, kBlock);
    EXPECT_EQ(static_cast<unsigned char*>(again)[0], 2);
    std::free(again);
    std::free(after);
}

}  // namespace
