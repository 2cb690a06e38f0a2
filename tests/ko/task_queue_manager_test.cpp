/*
 * Tests ko::TaskQueueManager, the single instance that owns the global pools, the two synchronous
 * queues and the timer thread, used through free functions such as ko::postNorm, ko::postSyncA and
 * ko::addTimer. The fixture destroys any instance before and after each test and resets the pool
 * mode, so every case starts without a manager. Results are checked through standard error and the
 * OS thread names under /proc/self/task. Cases cover the boot and game layouts, repeated create
 * and destroy, draining on destroy, inline running without a manager, the createTaskQueue name
 * registry, timer targets, fork and process exit.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "ko/Log.h"
#include "ko/TaskQueueManager.h"
#include "ko/platform/ThreadName.h"
#include "ko/tasks/ThreadPool.h"
#include "support/ChildProcess.h"
#include "support/Watchdog.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// OS names of the process's threads.
std::multiset<std::string> threadNames() {
    // Each entry under /proc/self/task is a thread id. Its comm file holds the name the kernel
    // keeps, cut to 15 characters.
    std::multiset<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    // Without /proc the set stays empty, so the name checks fail instead of crashing.
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        // Skips the . and .. entries.
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(in, name);
        names.insert(name);
    }
    closedir(dir);
    return names;
}

std::size_t countPrefix(const std::multiset<std::string>& names, const std::string& prefix) {
    std::size_t n = 0;
    // rfind at position 0 matches only at the start, so this counts names beginning with prefix.
    // The bool adds 0 or 1.
    for (const auto& name : names) n += name.rfind(prefix, 0) == 0;
    return n;
}

std::string description() {
    char buf[256];
    ko::platform::getCurrentThreadDescription(buf, sizeof buf);
    // Returns the library's full name for the calling thread, which can be longer than the OS
    // name.
    return buf;
}

class TaskQueueManagerTest : public testing::Test {
protected:
    // Clears any manager left by an earlier test, so each case starts from none.
    void SetUp() override { ko::TaskQueueManager::destroyInstance(); }
    void TearDown() override {
        ko::TaskQueueManager::destroyInstance();
        // Mode 0 is restored because GameConfiguration sets mode 2, which would change the layout
        // later tests create.
        ko::TaskQueueManager::setPoolMode(0);
    }
};

TEST_F(TaskQueueManagerTest, BootPoolServesEverySlot) {
    testsupport::Watchdog dog("boot pool");
    // The boot pool has one worker per count from getProcessThreadCount, and the log line must
    // report that count.
    const unsigned c = ko::thread::getProcessThreadCount();
    CaptureStderr();
    ko::TaskQueueManager::createInstance();
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("Created boot pool: n:" + std::to_string(c) + "\n"), std::string::npos) << log;

    ko::TaskQueueManager* manager = ko::TaskQueueManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->configuration(), ko::TaskQueueManager::BOOT);
    ASSERT_TRUE(manager->low());
    // In the boot layout, low, below-normal and norm all point to the same pool object.
    EXPECT_EQ(manager->low().get(), manager->belowNormal().get());
    EXPECT_EQ(manager->norm().get(), manager->belowNormal().get());
    EXPECT_STREQ(manager->low()->getName(), "GlobalThreadPoolBelowNormal");
    EXPECT_EQ(manager->low()->getThreadCount(), c);

    std::vector<std::uint64_t> ids(c);
    manager->low()->getThreadIds(ids.data());  // (waits until the workers have named themselves)
    EXPECT_NE(manager->timer().threadId(), 0u);
    const auto names = threadNames();
    for (unsigned i = 0; i < c; ++i)
        EXPECT_EQ(names.count(ko::platform::shortOsThreadName("GlobalThreadPoolBelowNormal-" + std::to_string(i))), 1u);
    EXPECT_EQ(names.count(ko::platform::shortOsThreadName(manager->timer().threadName().str())), 1u);
    // Exactly one thread's name starts with the timer prefix.
    EXPECT_EQ(countPrefix(names, "TaskQueueTim"), 1u);

    // All three slots reach the same workers.
    std::mutex lock;
    std::set<std::string> seen;
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("slots");
    auto record = [&] {
        std::lock_guard<std::mutex> g(lock);
        // The first 28 characters are "GlobalThreadPoolBelowNormal-" without the worker index, so
        // every worker adds the same entry.
        seen.insert(description().substr(0, 28));
    };
    ko::postNorm(record, group, "norm");
    ko::postBelowNormal(record, group, "below");
    ko::postLow(record, group, "low");
    group->wait();
    // Tasks posted to all three slots ran on workers of the one boot pool.
    EXPECT_EQ(seen, std::set<std::string>{"GlobalThreadPoolBelowNormal-"});
}

TEST_F(TaskQueueManagerTest, SecondCreateAndSecondDestroyDoNothing) {
    testsupport::Watchdog dog("create twice");
    ko::TaskQueueManager::createInstance();
    ko::TaskQueueManager* first = ko::TaskQueueManager::instance();
    // Counting all threads before and after the second create shows it starts no new threads.
    const auto before = threadNames().size();
    ko::TaskQueueManager::createInstance();
    EXPECT_EQ(ko::TaskQueueManager::instance(), first);
    EXPECT_EQ(threadNames().size(), before);
    ko::TaskQueueManager::destroyInstance();
    EXPECT_EQ(ko::TaskQueueManager::instance(), nullptr);
    // Destroying when no instance exists is harmless, and afterwards no pool or timer thread
    // remains.
    ko::TaskQueueManager::destroyInstance();
    EXPECT_EQ(countPrefix(threadNames(), "GlobalThread"), 0u);
    EXPECT_EQ(countPrefix(threadNames(), "TaskQueueTim"), 0u);
}

TEST_F(TaskQueueManagerTest, DestroyRunsQueuedTasksFirst) {
    testsupport::Watchdog dog("destroy with queued tasks");
    ko::TaskQueueManager::createInstance();
    std::atomic<int> ran{0};
    for (int i = 0; i < 500; ++i)
        ko::postBelowNormal(
            [&] {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                ran.fetch_add(1);
            },
            nullptr, "queued");
    // destroyInstance returns only after all 500 queued tasks have run. None are dropped.
    ko::TaskQueueManager::destroyInstance();
    EXPECT_EQ(ran.load(), 500);
}

TEST_F(TaskQueueManagerTest, TimerThreadsAreNumbered) {
    testsupport::Watchdog dog("timer numbers");
    ko::TaskQueueManager::createInstance();
    const std::string first = ko::TaskQueueManager::instance()->timer().threadName().str();
    ASSERT_TRUE(first.starts_with("TaskQueueTimer")) << first;
    // The name is "TaskQueueTimer" plus a counter, and 14 skips that prefix.
    const int n = std::stoi(first.substr(14));
    ko::TaskQueueManager::destroyInstance();
    ko::TaskQueueManager::createInstance();
    // Each new manager's timer takes the next number, for example TaskQueueTimer3 then
    // TaskQueueTimer4, so the counter survives destroyInstance.
    EXPECT_EQ(ko::TaskQueueManager::instance()->timer().threadName().str(), "TaskQueueTimer" + std::to_string(n + 1));
    EXPECT_NE(ko::TaskQueueManager::instance()->timer().threadId(), 0u);
    EXPECT_EQ(threadNames().count(ko::platform::shortOsThreadName("TaskQueueTimer" + std::to_string(n + 1))), 1u);
}

// The same work gives the same results with and without a manager.
int weldLike() {
    // Two phases each post node numbers 1..100 to the below-normal slot and then wait on a fresh
    // group. This gives 2 × 5050 = 10100, whether the tasks ran on workers or inline.
    std::atomic<int> sum{0};
    for (int phase = 0; phase < 2; ++phase) {
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("weld");
        for (int node = 1; node <= 100; ++node) ko::postBelowNormal([&, node] { sum.fetch_add(node); }, group, "RIDUDIVURUDEV");
        // Waiting at the end of each phase makes phase 2 start only after phase 1 is finished.
        group->wait();
    }
    return sum.load();
}

TEST_F(TaskQueueManagerTest, PostingWithoutManagerRunsOnTheCaller) {
    testsupport::Watchdog dog("no manager");
    // SetUp destroyed any manager, so every post in this call runs on this thread.
    const int without = weldLike();
    ko::TaskQueueManager::createInstance();
    const int with = weldLike();
    ko::TaskQueueManager::destroyInstance();
    EXPECT_EQ(without, 10100);
    EXPECT_EQ(with, without);

    std::thread::id ranOn;
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("inline");
    std::int32_t pendingInside = -1;
    ko::postNorm(
        [&] {
            ranOn = std::this_thread::get_id();
            pendingInside = group->pending();
        },
        group, "inline");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Inside an inline task the group still counts that task as pending. The count drops only
    // after the task returns.
    EXPECT_EQ(pendingInside, 1);
    EXPECT_EQ(group->pending(), 0);

    CaptureStderr();
    // Inline tasks that throw do not reach the caller. They are caught and logged by task name,
    // and a non-std exception is logged without a message.
    ko::postLow([] { throw std::runtime_error("inline failure"); }, group, "RIDUDIVURUDEV");
    ko::postSyncA([] { throw 1; }, nullptr, "SyncInline");
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("Unhandled exception in RIDUDIVURUDEV: inline failure\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unhandled exception in SyncInline\n"), std::string::npos) << log;
    // Without a manager both sync drains report true, addTimer hands out key 0, and removeTimer on
    // any key must not throw.
    EXPECT_TRUE(ko::runSyncA(1.0));
    EXPECT_TRUE(ko::runSyncB(1.0));
    EXPECT_EQ(ko::addTimer(ko::TIMER_NORM, [] { return true; }, 1.0), 0u);
    ko::removeTimer(1);
}

TEST_F(TaskQueueManagerTest, CreatePostDestroyCycles) {
    testsupport::Watchdog dog("manager cycles");
    for (int cycle = 0; cycle < 200; ++cycle) {
        ko::TaskQueueManager::createInstance();
        std::atomic<int> ran{0};
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("cycle");
        // The task count cycles 0..4 and the group is waited on only every third cycle, so
        // destroyInstance itself must run the rest.
        const int tasks = cycle % 5;
        for (int i = 0; i < tasks; ++i) ko::postBelowNormal([&] { ran.fetch_add(1); }, group, "cycle");
        if (cycle % 3 == 0) group->wait();
        ko::TaskQueueManager::destroyInstance();
        // ASSERT stops at the first bad cycle and names it.
        ASSERT_EQ(ran.load(), tasks) << "cycle " << cycle;
        ASSERT_EQ(group->pending(), 0);
    }
}

TEST_F(TaskQueueManagerTest, GameConfiguration) {
    testsupport::Watchdog dog("game pools");
    // Mode 2 selects the game layout, with separate norm, below-normal and low pools.
    ko::TaskQueueManager::setPoolMode(2);
    CaptureStderr();
    ko::TaskQueueManager::createInstance();
    const std::string log = GetCapturedStderr();
    ko::TaskQueueManager* m = ko::TaskQueueManager::instance();
    ASSERT_NE(m, nullptr);
    const int c = static_cast<int>(ko::thread::getProcessThreadCount());
    EXPECT_EQ(m->configuration(), ko::TaskQueueManager::GAME);
    // With c workers, norm and low take min(c, 2) and below-normal takes min(c, max(c−4, 2)). For
    // c = 8 that is 2, 4, 2; for c = 1 all three are 1.
    EXPECT_EQ(m->gameNormalSize(), std::min(c, 2));
    EXPECT_EQ(m->gameBelowNormalSize(), std::min(c, std::max(c - 4, 2)));
    EXPECT_EQ(m->gameLowSize(), std::min(c, 2));
    EXPECT_STREQ(m->norm()->getName(), "GlobalThreadPoolNorm");
    EXPECT_STREQ(m->belowNormal()->getName(), "GlobalThreadPoolBelowNormal");
    EXPECT_STREQ(m->low()->getName(), "GlobalThreadPoolLow");
    EXPECT_EQ(m->belowNormal()->getThreadCount(), static_cast<unsigned>(m->gameBelowNormalSize()));
    // The log line lists the three sizes as h:, n: and l:.
    const std::string expected = "Created game pool: h:" + std::to_string(m->gameNormalSize()) +
                                 " n:" + std::to_string(m->gameBelowNormalSize()) +
                                 " l:" + std::to_string(m->gameLowSize());
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    std::atomic<int> ran{0};
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("game");
    ko::postNorm([&] { ran.fetch_add(1); }, group, "n");
    ko::postBelowNormal([&] { ran.fetch_add(1); }, group, "b");
    ko::postLow([&] { ran.fetch_add(1); }, group, "l");
    group->wait();
    EXPECT_EQ(ran.load(), 3);
}

TEST_F(TaskQueueManagerTest, CreateTaskQueueRegistersByName) {
    testsupport::Watchdog dog("registry");
    // Without a manager every call makes a new pool.
    ko::TaskQueuePtr a = createTaskQueue("Mine", 1, ko::thread::NORMAL, nullptr, false);
    // Without a manager createTaskQueue registers nothing, so two calls with the same name make
    // two pools.
    ko::TaskQueuePtr b = createTaskQueue("Mine", 1, ko::thread::NORMAL, nullptr, false);
    EXPECT_NE(a.get(), b.get());
    a.reset();
    b.reset();

    ko::TaskQueueManager::createInstance();
    ko::TaskQueuePtr c = createTaskQueue("Mine", 2, ko::thread::NORMAL, nullptr, false);
    // With a manager, a request for a live name returns the existing pool. Its 2 threads are kept,
    // and the requested 5 and IDLE are ignored.
    ko::TaskQueuePtr d = createTaskQueue("Mine", 5, ko::thread::IDLE, nullptr, false);
    EXPECT_EQ(c.get(), d.get());
    EXPECT_EQ(d->getThreadCount(), 2u);
    ko::TaskQueuePtr unnamed = createTaskQueue(nullptr, 1, ko::thread::NORMAL, nullptr, false);
    // A null name gives an empty name, not a null pointer.
    EXPECT_STREQ(unnamed->getName(), "");
    c.reset();
    d.reset();  // the pool ends and leaves the registry
    // Once c and d are gone, the name is free, so this call builds a new pool with the requested
    // single thread.
    ko::TaskQueuePtr e = createTaskQueue("Mine", 1, ko::thread::NORMAL, nullptr, false);
    EXPECT_EQ(e->getThreadCount(), 1u);
    // A registered queue may outlive the manager.
    ko::TaskQueueManager::destroyInstance();
    std::atomic<bool> ran{false};
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("after");
    // e still runs tasks after destroyInstance because this test holds its own reference.
    e->post([&] { ran = true; }, group, "after");
    group->wait();
    EXPECT_TRUE(ran.load());
    e.reset();
    unnamed.reset();
}

// Threads looking one name up while others drop its last reference: a
// lookup never revives a pool that is ending, so every thread holds a live
// pool of that name (a revived one shows under ASan or TSan).
TEST_F(TaskQueueManagerTest, LookupByNameRacesTheLastRelease) {
    testsupport::Watchdog dog("lookup race");
    ko::TaskQueueManager::createInstance();
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    auto lookups = [&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 3000; ++i) {
            // queue is dropped at the end of each iteration. When no other thread holds it, that
            // is the last release, and it races the next thread's lookup.
            ko::TaskQueuePtr queue = createTaskQueue("Shared", 1, ko::thread::NORMAL, nullptr, false);
            // A pool returned with refCount 0 or another name would be one already ending, and
            // each such case is counted as wrong.
            if (std::strcmp(queue->getName(), "Shared") != 0 || queue->refCount() == 0) wrong.fetch_add(1);
        }
    };
    std::thread a(lookups), b(lookups), c(lookups);
    go = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TaskQueueManagerTest, SynchronousQueues) {
    testsupport::Watchdog dog("sync queues");
    ko::TaskQueueManager::createInstance();
    std::vector<int> order;
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("sync");
    for (int i = 0; i < 5; ++i) ko::postSyncA([&order, i] { order.push_back(i); }, group, "a");
    ko::postSyncB([&order] { order.push_back(100); }, group, "b");
    // Sync tasks do not run when posted. They wait for runSyncA or runSyncB, and each drain runs
    // only its own queue.
    EXPECT_EQ(group->pending(), 6);
    EXPECT_TRUE(order.empty());
    // Draining queue A runs its five tasks in posting order and leaves queue B's task pending.
    EXPECT_TRUE(ko::runSyncA(10.0));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(group->pending(), 1);
    EXPECT_TRUE(ko::runSyncB(10.0));
    EXPECT_EQ(order.back(), 100);
    EXPECT_EQ(group->pending(), 0);
    // Tasks left in a queue are released at destruction, not run.
    ko::postSyncB([&order] { order.push_back(-1); }, group, "left");
    CaptureStderr();
    // destroyInstance releases the task left in queue B without running it. It counts the group
    // down and logs the queue's warning.
    ko::TaskQueueManager::destroyInstance();
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(group->pending(), 0);
    EXPECT_EQ(order.back(), 100);
    EXPECT_NE(log.find("ko::SyncTaskQueue is destructed with pending tasks on board"), std::string::npos) << log;
}

TEST_F(TaskQueueManagerTest, TimerEntriesRunOnTheirTargets) {
    testsupport::Watchdog dog("timer entries");
    ko::TaskQueueManager::createInstance();
    std::atomic<int> poolRuns{0};
    std::string ranOn;
    std::mutex lock;
    // The callback repeats while it returns true. It is posted to the below-normal pool, and it
    // returns false on its third run, which ends the entry.
    const std::uint64_t key = ko::addTimer(
        ko::TIMER_BELOW_NORMAL,
        [&] {
            {
                std::lock_guard<std::mutex> g(lock);
                ranOn = description();
            }
            return poolRuns.fetch_add(1) + 1 < 3;  // ends itself after the third run
        },
        0.002);
    EXPECT_NE(key, 0u);
    // Waits up to about 5 s for three runs, then 20 ms more to show no fourth run follows.
    for (int i = 0; i < 5000 && poolRuns.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(poolRuns.load(), 3);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_TRUE(ranOn.starts_with("GlobalThreadPoolBelowNormal-")) << ranOn;
    }
    ko::removeTimer(key);  // already gone: nothing happens

    // A synchronous target runs only when drained.
    std::atomic<int> syncRuns{0};
    // The callback keeps returning true for up to 1000 runs, so only removeTimer ends it here.
    const std::uint64_t syncKey = ko::addTimer(ko::TIMER_SYNC_A, [&] { return ++syncRuns < 1000; }, 0.001);
    for (int i = 0; i < 5000 && syncRuns.load() < 2; ++i) {
        ko::runSyncA(1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(syncRuns.load(), 2);
    ko::removeTimer(syncKey);  // drains a queued run itself
    const int after = syncRuns.load();
    ko::runSyncA(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ko::runSyncA(1.0);
    // Two later drains, 10 ms apart, run nothing, so removal also stopped later firings.
    EXPECT_EQ(syncRuns.load(), after);
}

TEST_F(TaskQueueManagerTest, DestroyWhileTimerRunsAreUnderWay) {
    testsupport::Watchdog dog("destroy with timer runs");
    for (int round = 0; round < 20; ++round) {
        ko::TaskQueueManager::createInstance();
        std::atomic<int> runs{0};
        // Timers aim at two pools and at sync queue A, and each run sleeps 300 µs. destroyInstance
        // therefore meets runs that are in flight or queued.
        for (int target : {ko::TIMER_NORM, ko::TIMER_LOW, ko::TIMER_SYNC_A}) {
            ko::addTimer(
                target,
                [&runs] {
                    runs.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    return true;
                },
                0.001);
        }
        // Destroys once at least two runs have started, or after about a second.
        for (int i = 0; i < 1000 && runs.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ko::TaskQueueManager::destroyInstance();
    }
    ko::TaskQueueManager::createInstance();
    // Targets 7 and −1 are refused with std::invalid_argument.
    EXPECT_THROW(ko::addTimer(7, [] { return true; }, 1.0), std::invalid_argument);
    EXPECT_THROW(ko::addTimer(-1, [] { return true; }, 1.0), std::invalid_argument);
}

TEST_F(TaskQueueManagerTest, ForkedChildStartsItsOwnManager) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtimes' own allocator locks are not reset across fork, so a
    // child forked while other threads allocate can hang inside the runtime.
    GTEST_SKIP() << "fork beside allocating threads is not supported by the sanitizer runtime";
#endif
    testsupport::Watchdog dog("fork");
    ko::TaskQueueManager::createInstance();
    ko::SharedGroupPtr busy = ko::SharedGroupBarrier::create("busy");
    // 64 sleeping tasks keep the below-normal workers busy at the moment of fork.
    for (int i = 0; i < 64; ++i) ko::postBelowNormal([] { std::this_thread::sleep_for(std::chrono::microseconds(100)); }, busy, "busy");
    // Another thread logs all the time, so the fork may come while it holds the logger.
    std::atomic<bool> logging{true};
    std::thread logger([&] {
        while (logging.load()) ko::log("VIDADIDADURU", ko::LOG_TRACE, "busy logging");
    });
    // The 2 ms pause lets the logger thread and the workers get going before fork.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    // Only the forking thread exists in the child. Each failed check sets its own bit in the exit
    // code, so for example 6 means checks 2 and 4 both failed.
    if (pid == 0) {
        int code = 0;
        // The parent's manager must not carry over into the child.
        if (ko::TaskQueueManager::instance() != nullptr) code |= 1;
        // Without a manager the work runs inline; then with a new one.
        if (weldLike() != 10100) code |= 2;
        ko::TaskQueueManager::createInstance();
        if (!ko::TaskQueueManager::instance()) code |= 4;
        if (weldLike() != 10100) code |= 8;
        // The child's first timer must be numbered 0, so the counter starts again in the child.
        if (ko::TaskQueueManager::instance()->timer().threadName().str() != "TaskQueueTimer0") code |= 16;
        ko::log("VIDADIDADURU", ko::LOG_TRACE, "child logs too");
        ko::TaskQueueManager::destroyInstance();
        // _exit skips atexit handlers and static destructors, so the child does not run the test
        // program's exit path.
        _exit(code);
    }
    logging = false;
    logger.join();
    const testsupport::ChildResult child = testsupport::waitForChild(pid);
    ASSERT_FALSE(child.hung) << "forked child hung";
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    // The 64 busy tasks ran in the parent, and wait confirms they all counted down.
    busy->wait();
}

TEST_F(TaskQueueManagerTest, ExitWithoutDestroyStopsTheThreads) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot follow a fork of a threaded process (the watchdog
    // thread runs already), so the child would hang or report falsely.
    GTEST_SKIP() << "fork of a threaded process is not supported by ThreadSanitizer";
#endif
    testsupport::Watchdog dog("exit without destroy");
    int fds[2];
    // The pipe counts finished tasks. Each task writes one byte, and the parent reads until
    // end-of-file, which comes only when the child's write ends close at its exit.
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        close(fds[0]);
        ko::TaskQueueManager::createInstance();
        for (int i = 0; i < 100; ++i)
            ko::postBelowNormal(
                [fd = fds[1]] {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                    const char byte = 'x';
                    (void)!write(fd, &byte, 1);
                },
                nullptr, "at exit");
        std::exit(0);  // the exit hook stops the manager, running what was queued
    }
    // The parent must close its own write end, or read would never see end-of-file.
    close(fds[1]);
    int bytes = 0;
    char buf[64];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        bytes += static_cast<int>(n);
    }
    close(fds[0]);
    const testsupport::ChildResult child = testsupport::waitForChild(pid);
    ASSERT_FALSE(child.hung);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    // 100 bytes means every queued task ran before the child exited.
    EXPECT_EQ(bytes, 100);
}

}  // namespace
