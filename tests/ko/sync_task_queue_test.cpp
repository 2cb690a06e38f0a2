/*
 * Checks ko::SyncTaskQueue, whose tasks run only inside run on the calling thread. Tasks run in
 * posting order and run's budget limits how many run per call. Slow tasks are named on standard
 * error. A task's exception reaches the caller of run while its group is still counted down.
 * Destruction releases unrun tasks and prints one warning.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ko/tasks/SyncTaskQueue.h"
#include "support/Watchdog.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(SyncTaskQueue, EmptyRunDoesNothing) {
    ko::SyncTaskQueue q;
    // An empty queue spends no time, so run returns exactly 0.0.
    EXPECT_EQ(q.run(1.0), 0.0);
    EXPECT_EQ(q.pending(), 0);
}

TEST(SyncTaskQueue, RunsInPostingOrderFromManyPosters) {
    testsupport::Watchdog dog("sync order");
    ko::SyncTaskQueue q;
    std::vector<int> order;
    for (int i = 0; i < 10; ++i) q.post([&order, i] { order.push_back(i); }, nullptr, "ordered");
    EXPECT_EQ(q.pending(), 10);
    EXPECT_EQ(q.queued(), 10);
    q.run(100.0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(q.pending(), 0);
    EXPECT_EQ(q.queued(), 0);

    // Producers on other threads; one drainer.
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("producers");
    int ran = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) q.post([&ran] { ++ran; }, group, "produced");
        });
    while (ran < 4000) q.run(1.0);
    for (auto& t : producers) t.join();
    // Each of the 4000 tasks counted the group down after running, so nothing is left.
    EXPECT_EQ(group->pending(), 0);
}

TEST(SyncTaskQueue, ZeroBudgetStopsAfterTheFirstTask) {
    ko::SyncTaskQueue q;
    int ran = 0;
    for (int i = 0; i < 3; ++i)
        q.post(
            [&ran] {
                ++ran;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            },
            nullptr, "budget");
    // A zero budget still lets one task run, as the counts below show. The 50 µs sleep makes the
    // time spent measurably above zero.
    const double spent = q.run(0.0);
    EXPECT_GT(spent, 0.0);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(q.pending(), 2);
    q.run(10.0);
    EXPECT_EQ(ran, 3);
}

TEST(SyncTaskQueue, LongTasksAreReported) {
    ko::SyncTaskQueue q;
    q.post([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }, nullptr, "slow one");
    q.post([] {}, nullptr, "quick one");
    CaptureStderr();
    q.run(10.0);
    const std::string log = GetCapturedStderr();
    const auto at = log.find("too long synchronous task 'slow one', duration: ");
    ASSERT_NE(at, std::string::npos) << log;
    // 48 is the length of the searched prefix, so the substring starts at the logged millisecond
    // figure.
    const double ms = std::stod(log.substr(at + 48));
    EXPECT_GE(ms, 10.0);
    // The empty task stays under the threshold and is never named in the log.
    EXPECT_EQ(log.find("quick one"), std::string::npos);
}

TEST(SyncTaskQueue, ThrowingTaskReachesTheDrainerAndIsCounted) {
    ko::SyncTaskQueue q;
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("throws");
    q.post([] { throw std::runtime_error("drainer"); }, group, "throws");
    q.post(std::function<void()>(), group, "empty");
    int after = 0;
    q.post([&after] { ++after; }, group, "after");
    // The first run stops at the throwing task and rethrows. The group was already counted down
    // for that task, leaving 2 of 3 pending.
    EXPECT_THROW(q.run(10.0), std::runtime_error);
    EXPECT_EQ(group->pending(), 2);
    // Running an empty std::function throws std::bad_function_call, and that task is counted down
    // like the first one.
    EXPECT_THROW(q.run(10.0), std::bad_function_call);
    EXPECT_EQ(group->pending(), 1);
    q.run(10.0);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(group->pending(), 0);
    EXPECT_EQ(q.pending(), 0);
}

TEST(SyncTaskQueue, DestructionReleasesWithoutRunning) {
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("dropped");
    int ran = 0;
    CaptureStderr();
    {
        ko::SyncTaskQueue q;
        for (int i = 0; i < 3; ++i) q.post([&ran] { ++ran; }, group, "dropped");
        EXPECT_EQ(group->pending(), 3);
    }
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(ran, 0);
    // Destruction counts the group down once for each dropped task without running it, so a later
    // wait cannot block forever.
    EXPECT_EQ(group->pending(), 0);
    const std::string warning = "ko::SyncTaskQueue is destructed with pending tasks on board";
    const auto first = log.find(warning);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again past the first match shows the warning comes once per queue, not once per
    // task.
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << "warned more than once";
    group->wait();
}

}  // namespace
