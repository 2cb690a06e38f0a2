/*
 * Tests ko::CowVector<int>, whose copies share one buffer until one of them changes. A single
 * table of changing operations drives two tests. Each entry gives the operation's result on {1, 2,
 * 3, 4} and whether an unshared vector with spare room keeps its buffer. Other tests check that
 * reading never separates a shared buffer and that empty vectors share nothing. They also check
 * that a failed allocation leaves both copies still sharing, and that copies changed on separate
 * threads end up apart.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "ko/Allocator.h"
#include "ko/CowVector.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Ints = ko::CowVector<int>;

// Every operation that changes a vector, with what it leaves in a copy of
// {1, 2, 3, 4}, and whether a vector that shares nothing and has room for 16
// keeps its elements where they are.
struct Change {
    const char* what;
    std::function<void(Ints&)> run;
    std::vector<int> expected;
    // false for operations that replace the contents or the storage, such as reserve, assign,
    // clear and take, so the in-place test does not compare their data pointer.
    bool inPlace;
};

// The function-local static builds the table once, on first use, and both table-driven tests read
// that same list.
const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"edit", [](Ints& v) { v.edit()[1] = 9; }, {1, 9, 3, 4}, true},
        {"edit with room", [](Ints& v) { v.edit(10).push_back(5); }, {1, 2, 3, 4, 5}, true},
        {"push_back", [](Ints& v) { v.push_back(5); }, {1, 2, 3, 4, 5}, true},
        {"emplace_back", [](Ints& v) { v.emplace_back(5); }, {1, 2, 3, 4, 5}, true},
        {"pop_back", [](Ints& v) { v.pop_back(); }, {1, 2, 3}, true},
        {"resize smaller", [](Ints& v) { v.resize(2); }, {1, 2}, true},
        {"resize larger", [](Ints& v) { v.resize(6); }, {1, 2, 3, 4, 0, 0}, true},
        {"resize with value", [](Ints& v) { v.resize(5, 7); }, {1, 2, 3, 4, 7}, true},
        {"reserve", [](Ints& v) { v.reserve(100); }, {1, 2, 3, 4}, false},
        {"insert in the middle", [](Ints& v) { v.insert(v.begin() + 1, {7, 8}); }, {1, 7, 8, 2, 3, 4}, true},
        {"assign", [](Ints& v) { v.assign(2, 6); }, {6, 6}, false},
        {"assign a list", [](Ints& v) { v = {5}; }, {5}, false},
        {"assign a vector", [](Ints& v) { v = ko::vector<int>{8, 9}; }, {8, 9}, false},
        {"clear", [](Ints& v) { v.clear(); }, {}, false},
        {"refill", [](Ints& v) { v.refill().push_back(3); }, {3}, true},
        {"take", [](Ints& v) { EXPECT_THAT(v.take(), ElementsAre(1, 2, 3, 4)); }, {}, false},
    };
    return all;
}

// For every change, the copy ends with its own buffer and the source is no longer shared. So
// isShared reflects current holders only.
TEST(CowVector, CopiesShareUntilOneChanges) {
    for (const Change& c : changes()) {
        const Ints source{1, 2, 3, 4};
        Ints copy(source);
        EXPECT_TRUE(copy.sharesWith(source)) << c.what;
        EXPECT_TRUE(source.isShared()) << c.what;
        // Equal data() pointers show that the copy holds the same buffer, not merely equal
        // elements.
        EXPECT_EQ(copy.data(), source.data()) << c.what;

        c.run(copy);
        EXPECT_THAT(copy, ElementsAreArray(c.expected)) << c.what;
        EXPECT_THAT(source, ElementsAre(1, 2, 3, 4)) << c.what;
        EXPECT_FALSE(copy.sharesWith(source)) << c.what;
        EXPECT_FALSE(source.isShared()) << c.what;
    }
}

TEST(CowVector, UnsharedElementsChangeInPlace) {
    for (const Change& c : changes()) {
        Ints v{1, 2, 3, 4};
        // Room for 16 covers every growing case, the largest of which ends with six elements, so
        // in-place cases need no new buffer.
        v.reserve(16);
        const int* before = v.data();
        c.run(v);
        EXPECT_THAT(v, ElementsAreArray(c.expected)) << c.what;
        if (c.inPlace) {
            EXPECT_EQ(v.data(), before) << c.what;
        }
    }
    // A vector that shares nothing hands its buffer out through take without copying it.
    Ints alone{1, 2};
    const int* data = alone.data();
    ko::vector<int> taken = alone.take();
    EXPECT_EQ(taken.data(), data);  // moved out, not copied
}

TEST(CowVector, ReadingNeverCopies) {
    const Ints source{1, 2, 3};
    Ints copy(source);
    // Iteration, indexing, front, back, size and the const ko::vector view are all reads. The sum
    // 6 + 1 + 1 + 3 + 3 = 14 comes out while data() still matches the source.
    const ko::vector<int>& read = copy;
    int sum = 0;
    for (int x : copy) sum += x;
    EXPECT_EQ(sum + copy[0] + copy.front() + copy.back() + static_cast<int>(copy.size()), 6 + 1 + 1 + 3 + 3);
    EXPECT_EQ(read.data(), source.data());
    EXPECT_TRUE(copy.sharesWith(source));
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(copy == (ko::vector<int>{1, 2, 3}));
}

TEST(CowVector, EmptyVectorsHoldNothing) {
    // An empty vector holds no buffer, so its copy has nothing to share, and pushing into the copy
    // leaves the original empty.
    Ints none;
    Ints copy(none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(copy.sharesWith(none));
    EXPECT_FALSE(none.isShared());
    copy.push_back(1);
    EXPECT_TRUE(none.empty());
    EXPECT_THAT(copy, ElementsAre(1));
}

// A failed allocation while a shared vector is being copied leaves both as
// they were.
TEST(CowVector, FailedCopyChangesNothing) {
    const Ints source{1, 2, 3};
    Ints copy(source);
    // The hook makes every allocation return null, so the copy forced by each change fails with
    // bad_alloc. The hook is reset before the checks so that they can allocate.
    ko::setMallocHook([](std::size_t) -> void* { return nullptr; });
    EXPECT_THROW(copy.push_back(4), std::bad_alloc);
    EXPECT_THROW(copy.edit(), std::bad_alloc);
    ko::setMallocHook(nullptr);
    EXPECT_TRUE(copy.sharesWith(source));
    EXPECT_THAT(copy, ElementsAre(1, 2, 3));
}

// Copies of one vector changed at the same time on several threads, each its
// own copy: every thread ends with its own change alone.
TEST(CowVector, CopiesChangeOnTheirOwnThreads) {
    constexpr int kThreads = 8;
    const Ints source(ko::vector<int>(1000, 1));
    // All eight copies start out sharing source's buffer, and each thread's edit() separates only
    // its own copy, so several threads leave one buffer at the same time.
    std::vector<Ints> copies(kThreads, source);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&copies, t] {
            for (int& x : copies[t].edit()) x += t;
            copies[t].push_back(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(copies[t].size(), 1001u);
        // Each of the 1000 ones had the thread index t added, so element 500 is 1 + t, and the
        // pushed t comes last.
        EXPECT_EQ(copies[t][500], 1 + t);
        EXPECT_EQ(copies[t].back(), t);
    }
    EXPECT_EQ(source.size(), 1000u);
    EXPECT_EQ(source[0], 1);
    // Once every copy has separated, the source holds its buffer alone.
    EXPECT_FALSE(source.isShared());
}

}  // namespace
