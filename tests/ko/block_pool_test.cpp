/*
 * Tests ko::BlockPoolOf in several ways: how the requested element size, per-block count and
 * alignment are rounded; that a block is cut into consecutive elements; that freed elements come
 * back last in, first out; that releaseAll resets every counter; that every element meets the
 * alignment; that a failed block allocation throws std::bad_alloc and leaves the counters
 * unchanged; and that concurrent threads never share an element. Each test builds its own pool and
 * checks freeCount, elementsInUse, blocksMade and elementsMade against each other after its steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "ko/Allocator.h"
#include "ko/BlockPool.h"

namespace {

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(BlockPool, SizesFromRequest) {
    struct Case {
        std::size_t size, perBlock, alignment;
        std::size_t wantSize, wantPerBlock, wantAlignment;
    };
    // Worked cases: size 24 at alignment 48 gives alignment 64, the next power of two, and size
    // 64, the size rounded up to it. Size 1 at alignment 1 becomes 8 both ways, since a free
    // element holds a link.
    const Case cases[] = {
        {152, 2048, 16, 160, 2048, 16},  // rounded up to the alignment
        {5, 3, 16, 16, 16, 16},          // at least 16 per block
        {160, 16, 16, 160, 16, 16},      // already a multiple
        {1, 17, 1, 8, 17, 8},            // a free element holds a link
        {12, 100, 8, 16, 100, 8},
        {24, 16, 48, 64, 16, 64},        // alignment taken to a power of two
    };
    for (const Case& c : cases) {
        // The arguments are element size, elements per block, a source tag, and alignment.
        ko::BlockPoolOf<char> pool(c.size, c.perBlock, __FILE__, c.alignment);
        EXPECT_EQ(pool.elementSize(), c.wantSize) << c.size << "/" << c.alignment;
        EXPECT_EQ(pool.elementsPerBlock(), c.wantPerBlock) << c.perBlock;
        EXPECT_EQ(pool.alignment(), c.wantAlignment) << c.alignment;
        EXPECT_EQ(pool.blocksMade(), 0u);  // nothing taken before the first allocation
    }
}

TEST(BlockPool, FirstBlockHandsOutElementsInOrder) {
    ko::BlockPoolOf<char> pool(40, 16, __FILE__, 16);
    void* first = pool.allocate();
    EXPECT_EQ(pool.blocksMade(), 1u);
    EXPECT_EQ(pool.blockCount(), 1);
    EXPECT_EQ(pool.elementsMade(), 16u);
    EXPECT_EQ(pool.freeCount(), 15);
    EXPECT_EQ(pool.elementsInUse(), 1u);
    // Size 40 at alignment 16 rounds to 48, so the i-th element lies at first + 48·i.
    for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ(addr(pool.allocate()), addr(first) + i * pool.elementSize());
    EXPECT_EQ(pool.freeCount(), 0);
    EXPECT_EQ(pool.elementsInUse(), 16u);

    // The 17th element needs a second block.
    void* next = pool.allocate();
    EXPECT_EQ(pool.blocksMade(), 2u);
    EXPECT_EQ(pool.elementsMade(), 32u);
    // The second block lies outside the first block's range, on whichever side the allocator put
    // it.
    EXPECT_TRUE(addr(next) < addr(first) || addr(next) >= addr(first) + 16 * pool.elementSize());
}

TEST(BlockPool, LastFreedIsReusedFirst) {
    ko::BlockPoolOf<char> pool(32, 16, __FILE__);
    void* a = pool.allocate();
    void* b = pool.allocate();
    void* c = pool.allocate();
    pool.free(a);
    pool.free(c);
    // After freeing a and then c, c comes back first, then a.
    EXPECT_EQ(pool.allocate(), c);
    EXPECT_EQ(pool.allocate(), a);
    pool.free(b);
    EXPECT_EQ(pool.allocate(), b);
    EXPECT_EQ(pool.elementsInUse(), 3u);
    // Three in use out of one 16-element block leaves 13 free.
    EXPECT_EQ(pool.freeCount(), 13);

    // Freeing null changes no counter.
    pool.free(nullptr);
    EXPECT_EQ(pool.elementsInUse(), 3u);
    EXPECT_EQ(pool.freeCount(), 13);
}

TEST(BlockPool, ReleaseAllStartsOver) {
    ko::BlockPoolOf<char> pool(64, 16, __FILE__);
    // Each round frees one element and keeps one, so 40 stay in use, more than a single block of
    // 16 holds.
    for (int i = 0; i < 40; ++i) pool.free(pool.allocate()), pool.allocate();
    EXPECT_GT(pool.blocksMade(), 1u);
    pool.releaseAll();
    EXPECT_EQ(pool.blocksMade(), 0u);
    EXPECT_EQ(pool.elementsMade(), 0u);
    EXPECT_EQ(pool.elementsInUse(), 0u);
    EXPECT_EQ(pool.blockCount(), 0);
    EXPECT_EQ(pool.freeCount(), 0);

    void* p = pool.allocate();
    // The whole element of a block made after releaseAll is writable.
    std::memset(p, 0xAB, pool.elementSize());  // fresh memory, usable
    EXPECT_EQ(pool.blocksMade(), 1u);
    EXPECT_EQ(pool.freeCount(), 15);
}

struct alignas(16) Vec4 {
    float v[4];
};
struct alignas(64) CacheLine {
    char bytes[40];
};

TEST(BlockPool, ElementsHonourTheAlignment) {
    ko::BlockPoolOf<Vec4> pool16(20, __FILE__, 16);
    // The type's alignment of 64 overrides the requested 16, and its 40 bytes round up to 64.
    ko::BlockPoolOf<CacheLine> pool64(20, __FILE__, 16);  // the type asks for more than the pool
    ko::BlockPoolOf<char> pool32(24, 16, __FILE__, 32);
    EXPECT_EQ(pool64.alignment(), 64u);
    EXPECT_EQ(pool64.elementSize(), 64u);
    for (int i = 0; i < 100; ++i) {  // several blocks, whatever malloc's own alignment
        EXPECT_EQ(addr(pool16.allocate()) % 16, 0u);
        EXPECT_EQ(addr(pool64.allocate()) % 64, 0u);
        EXPECT_EQ(addr(pool32.allocate()) % 32, 0u);
    }
    auto* v = new (pool16.allocate()) Vec4{{1, 2, 3, 4}};
    EXPECT_EQ(v->v[3], 4.0f);
    v->~Vec4();
    pool16.free(v);
}

TEST(BlockPool, FailedBlockIsReportedAndThrows) {
    ko::BlockPoolOf<char> pool(64, 16, __FILE__);
    // With every allocation returning null, the first block cannot be made.
    ko::setMallocHook([](std::size_t) -> void* { return nullptr; });
    EXPECT_THROW(pool.allocate(), std::bad_alloc);
    ko::setMallocHook(nullptr);
    EXPECT_TRUE(ko::outOfMemoryReported());
    EXPECT_EQ(pool.elementsInUse(), 0u);
    EXPECT_EQ(pool.blocksMade(), 0u);
    // With the hook cleared, the same pool makes its first block normally.
    EXPECT_NE(pool.allocate(), nullptr);
}

// Threads allocate, stamp, check and free elements at once: no element may be
// handed to two owners, and the counters must balance at the end.
TEST(BlockPool, ConcurrentAllocateAndFree) {
    ko::BlockPoolOf<char> pool(32, 16, __FILE__);
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    constexpr int kHeld = 24;
    std::vector<std::thread> threads;
    std::vector<int> corrupted(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::uint64_t*> held;
            for (int round = 0; round < kRounds; ++round) {
                auto* p = static_cast<std::uint64_t*>(pool.allocate());
                // The thread number goes in the high 32 bits and the round in the low 32: thread
                // 3, round 5 gives 0x0000000300000005. Four words fill exactly the 32-byte
                // element.
                const std::uint64_t stamp = (std::uint64_t(t) << 32) | std::uint32_t(round);
                for (int w = 0; w < 4; ++w) p[w] = stamp;
                held.push_back(p);
                // A batch is freed once 24 are held, or on every seventh round.
                if (held.size() >= kHeld || round % 7 == 0) {
                    // Free in a mixed order, checking each stamp first.
                    std::rotate(held.begin(), held.begin() + held.size() / 2, held.end());
                    // A third is kept: of 24 held, 8 remain and 16 are freed.
                    const std::size_t keep = held.size() / 3;
                    while (held.size() > keep) {
                        std::uint64_t* q = held.back();
                        held.pop_back();
                        for (int w = 1; w < 4; ++w)
                            if (q[w] != q[0] || (q[0] >> 32) != std::uint64_t(t)) ++corrupted[t];
                        pool.free(q);
                    }
                }
            }
            for (auto* q : held) pool.free(q);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(corrupted[t], 0) << "thread " << t;
    EXPECT_EQ(pool.elementsInUse(), 0u);
    // With nothing in use, every element ever made is back on the free list, and every block made
    // is still counted.
    EXPECT_EQ(pool.freeCount(), std::int64_t(pool.elementsMade()));
    EXPECT_EQ(pool.blockCount(), std::int64_t(pool.blocksMade()));
}

}  // namespace
