/*
 * Tests ko::Ptr holding ko::Shared objects. They check reference counts after copy, move, reset
 * and self-assignment, and that the deleter runs once, on the last reference. Other cases assign
 * from a member of the object being released, use deleters that go through release(), and copy one
 * pointer from several threads at once. Counted tallies destructions in a static counter, so each
 * test zeroes it before counting.
 */
#include <gtest/gtest.h>

#include "ko/Shared.h"

#include <thread>
#include <vector>

namespace {

struct Counted : ko::Shared {
    // This counter is static and shared by every test, which is why each test resets it before it
    // counts.
    static inline int destroyed = 0;
    // A chain of objects, each owning the next, lets a test assign from inside the object that is
    // being released.
    ko::Ptr<Counted> next;
    ~Counted() override { ++destroyed; }
};

TEST(Ptr, CopyAndReleaseCallsDeleterOnce) {
    Counted::destroyed = 0;
    {
        ko::Ptr<Counted> a(new Counted);
        // A fresh object starts at 0, so the first Ptr makes the count 1.
        EXPECT_EQ(a->refCount(), 1u);
        ko::Ptr<Counted> b = a;
        EXPECT_EQ(a->refCount(), 2u);
        // Only a's reference goes; b still holds the object, so the destructor waits until b
        // leaves the scope.
        a.reset();
        EXPECT_EQ(Counted::destroyed, 0);
    }
    EXPECT_EQ(Counted::destroyed, 1);
}

TEST(Ptr, AssignFromInsideReleasedObject) {
    Counted::destroyed = 0;
    ko::Ptr<Counted> head(new Counted);
    head->next = new Counted;
    head->next->next = new Counted;
    while (head) head = head->next;  // each step releases the only reference to the old head
    EXPECT_EQ(Counted::destroyed, 3);
    ko::Ptr<Counted> h2(new Counted);
    h2->next = new Counted;
    // The source is a member of the object h2 releases, so the moved value must be taken before
    // the old head ends. The count reaching 4 and the new head's count of 1 show that this
    // happened.
    h2 = std::move(h2->next);
    EXPECT_EQ(Counted::destroyed, 4);
    EXPECT_EQ(h2->refCount(), 1u);
}

TEST(Ptr, SelfAssignKeepsObject) {
    ko::Ptr<Counted> a(new Counted);
    Counted::destroyed = 0;
    auto& alias = a;
    // Self-assignment through an alias must not drop the count to zero along the way.
    a = alias;
    EXPECT_EQ(Counted::destroyed, 0);
    EXPECT_EQ(a->refCount(), 1u);
}

TEST(Ptr, MoveAssignEndsTheHeldObject) {
    Counted::destroyed = 0;
    ko::Ptr<Counted> target(new Counted);
    ko::Ptr<Counted> source(new Counted);
    Counted* moved = source.get();
    target = std::move(source);
    EXPECT_EQ(Counted::destroyed, 1);  // the target's old object
    EXPECT_FALSE(source);
    EXPECT_EQ(target.get(), moved);
    EXPECT_EQ(moved->refCount(), 1u);

    // Move construction hands the reference over without touching the count.
    ko::Ptr<Counted> constructed(std::move(target));
    EXPECT_FALSE(target);
    EXPECT_EQ(moved->refCount(), 1u);
}

TEST(Ptr, NullPointersReleaseNothing) {
    Counted::destroyed = 0;
    ko::Ptr<Counted> empty;
    // Reset, copy and move between null pointers must never reach a deleter.
    empty.reset();
    ko::Ptr<Counted> copy = empty;
    copy = empty;
    empty = std::move(copy);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(copy);
    EXPECT_EQ(Counted::destroyed, 0);
}

// A new object starts at 0 and a copy of an object is a new object.
TEST(Ptr, CountStartsAtZeroAndIsNotCopied) {
    Counted raw;
    EXPECT_EQ(raw.refCount(), 0u);
    ko::Ptr<Counted> a(new Counted);
    ko::Ptr<Counted> b = a;
    // Copy-constructing the object gives it a count of its own starting at 0, so c is 1 and a
    // stays 2.
    ko::Ptr<Counted> c(new Counted(*a));
    EXPECT_EQ(c->refCount(), 1u);
    *c = *a;
    EXPECT_EQ(c->refCount(), 1u);
    EXPECT_EQ(a->refCount(), 2u);
}

// Objects that end themselves through release(), as buffers and task queues do.
struct SelfReleasing : ko::Shared {
    int* releases;
    explicit SelfReleasing(int* r) : releases(r) {}
    void release() {
        ++*releases;
        delete this;
    }
};

TEST(Ptr, ReleaseDeleterRunsOnceOnLastReference) {
    int releases = 0;
    {
        ko::Ptr<SelfReleasing, ko::ReleaseDeleter> a(new SelfReleasing(&releases));
        // Pointers with different deleter types share the same count. release() runs exactly once,
        // when b goes out of scope.
        ko::Ptr<SelfReleasing, ko::TaskQueueDeleter> b = a;
        a.reset();
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, 1);
}

struct CountingDeleter {
    // The count is atomic because the last reference may drop on any of the threads.
    static inline std::atomic<int> calls{0};
    void operator()(ko::SharedLite* p) const noexcept {
        ++calls;
        delete p;
    }
};

TEST(Ptr, ConcurrentCopiesEndTheObjectOnce) {
    for (int round = 0; round < 50; ++round) {
        CountingDeleter::calls = 0;
        ko::Ptr<ko::SharedLite, CountingDeleter> shared(new ko::SharedLite);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([copy = shared]() mutable {
                for (int i = 0; i < 1000; ++i) {
                    ko::Ptr<ko::SharedLite, CountingDeleter> local = copy;
                    ko::Ptr<ko::SharedLite, CountingDeleter> moved = std::move(local);
                }
            });
        // The main reference goes while the threads still run, so whichever thread ends last
        // deletes the object. Fifty rounds vary the interleaving.
        shared.reset();
        for (auto& th : threads) th.join();
        EXPECT_EQ(CountingDeleter::calls.load(), 1);
    }
}

}  // namespace
