/*
 * Checks ko::SharedGroupBarrier, a shared counter that is raised by countUp, lowered by countDown
 * and blocked on by wait until it is zero. An empty group does not block, and the last countDown
 * wakes every waiter. Two groups made with the same name are distinct objects, and a released
 * group's memory is handed to the next create. Creating, copying and dropping groups from many
 * threads must not hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ko/SharedGroupBarrier.h"
#include "support/Watchdog.h"

namespace {

TEST(TaskGroup, WaitWithNothingPendingReturnsAtOnce) {
    testsupport::Watchdog dog("empty group wait");
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("empty");
    ASSERT_TRUE(group);
    // A fresh group is held only by the pointer create returned.
    EXPECT_EQ(group->refCount(), 1u);
    EXPECT_EQ(group->pending(), 0);
    group->wait();
}

TEST(TaskGroup, WaitReturnsOnlyAfterTheLastCountDown) {
    testsupport::Watchdog dog("group of 100");
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("hundred");
    constexpr int kTasks = 100;
    // All 100 counts are raised before any thread starts. The count therefore cannot reach zero
    // early, and wait returns only after the last of the 4 × 25 countDowns.
    for (int i = 0; i < kTasks; ++i) group->countUp();
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kTasks / 4; ++i) {
                done.fetch_add(1);
                group->countDown();
            }
        });
    group->wait();
    EXPECT_EQ(done.load(), kTasks);
    EXPECT_EQ(group->pending(), 0);
    for (auto& t : threads) t.join();
}

TEST(TaskGroup, ReachingZeroWakesEveryWaiter) {
    testsupport::Watchdog dog("two waiters");
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("two");
    group->countUp();
    std::atomic<int> woken{0};
    std::thread a([&] {
        group->wait();
        woken.fetch_add(1);
    });
    std::thread b([&] {
        group->wait();
        woken.fetch_add(1);
    });
    // The pause gives both threads time to block in wait, so the single countDown has to wake
    // blocked waiters rather than ones that find zero at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    group->countDown();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(TaskGroup, GroupsAreIndependentAndReused) {
    ko::SharedGroupPtr a = ko::SharedGroupBarrier::create("same");
    ko::SharedGroupPtr b = ko::SharedGroupBarrier::create("same");
    EXPECT_NE(a.get(), b.get());
    a->countUp();
    EXPECT_EQ(b->pending(), 0);
    // a's countUp does not touch b, so waiting on b returns at once.
    b->wait();
    a->countDown();
    // A dropped group's memory comes back for the next one.
    ko::SharedGroupBarrier* old = a.get();
    a.reset();
    ko::SharedGroupPtr c = ko::SharedGroupBarrier::create(nullptr);
    // Dropping a's last reference returns its object for reuse, and create with a null name gets
    // that same address back.
    EXPECT_EQ(c.get(), old);
    EXPECT_EQ(c->pending(), 0);
}

TEST(TaskGroup, ManyThreadsCreatingAndDropping) {
    testsupport::Watchdog dog("group churn");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                ko::SharedGroupPtr g = ko::SharedGroupBarrier::create("churn");
                ko::SharedGroupPtr copy = g;
                g->countUp();
                g->countDown();
                // copy keeps the group alive after the count returns to zero, so wait reads a live
                // object and returns at once.
                copy->wait();
            }
        });
    for (auto& t : threads) t.join();
}

}  // namespace
