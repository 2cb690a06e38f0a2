/*
 * Tests ko::ThreadPool through the ko::TaskQueue interface. It covers worker naming, large task
 * counts from many posters, and group counting even when tasks throw. It also covers release of
 * captured state before the waiter resumes, running queued tasks on destruction, runOne on the
 * caller, capture mode, worker infos, and cleanup when a worker cannot start. Each test learns its
 * tasks finished through a SharedGroupBarrier group. Semaphores hold workers in place when a test
 * needs each task on its own thread.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "ko/Semaphore.h"
#include "ko/platform/ThreadName.h"
#include "ko/tasks/ThreadPool.h"
#include "support/ChildProcess.h"
#include "support/Watchdog.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

ko::TaskQueuePtr makePool(unsigned threads, const char* name, bool capture = false) {
    // Builds a pool of `threads` NORMAL-priority workers with no worker infos. capture is passed
    // as the last argument, and only the capture-mode test sets it.
    return ko::TaskQueuePtr(new ko::ThreadPool(nullptr, threads, ko::thread::NORMAL, name, nullptr, capture));
}

std::string description() {
    char buf[256];
    ko::platform::getCurrentThreadDescription(buf, sizeof buf);
    return buf;
}

std::string osName(std::uint64_t tid) {
    // Reads the kernel's name for one thread of this process, given its id.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

TEST(ThreadPool, WorkersAreNamedAfterThePool) {
    testsupport::Watchdog dog("worker names");
    ko::TaskQueuePtr pool = makePool(4, "P");
    EXPECT_STREQ(pool->getName(), "P");
    ASSERT_EQ(pool->getThreadCount(), 4u);
    std::uint64_t ids[4] = {};
    pool->getThreadIds(ids);
    // Worker i has the OS name pool name, dash, i.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(osName(ids[i]), "P-" + std::to_string(i));
    // Tasks see the worker's full name (the one log lines carry).
    std::mutex lock;
    std::set<std::string> seen;
    ko::semaphore gate(0);
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("names");
    for (int i = 0; i < 4; ++i)
        pool->post(
            [&] {
                {
                    std::lock_guard<std::mutex> g(lock);
                    seen.insert(description());
                }
                gate.wait();  // holds this worker so that each task gets its own
            },
            group, "name");
    auto seenCount = [&] {
        std::lock_guard<std::mutex> g(lock);
        return seen.size();
    };
    // Polls up to 200 × 5 ms for four distinct names before opening the gate.
    for (int i = 0; i < 200 && seenCount() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One post per blocked task releases all four workers.
    for (int i = 0; i < 4; ++i) gate.post();
    group->wait();
    EXPECT_EQ(seen, (std::set<std::string>{"P-0", "P-1", "P-2", "P-3"}));
}

TEST(ThreadPool, TenThousandTasksInOneGroupAllRun) {
    testsupport::Watchdog dog("10000 tasks");
    ko::TaskQueuePtr pool = makePool(4, "Many");
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("many");
    std::atomic<int> ran{0};
    // Only the total matters, so the increment needs no ordering of its own. The total is read
    // only after group->wait returns.
    for (int i = 0; i < 10000; ++i) pool->post([&] { ran.fetch_add(1, std::memory_order_relaxed); }, group, "t");
    group->wait();
    EXPECT_EQ(ran.load(), 10000);
    EXPECT_EQ(group->pending(), 0);
    // waitAll and isIdle check that the workers themselves are done, not only the group count.
    pool->waitAll();
    EXPECT_TRUE(pool->isIdle());
}

TEST(ThreadPool, ManyPostersAtOnce) {
    testsupport::Watchdog dog("many posters");
    ko::TaskQueuePtr pool = makePool(3, "Posters");
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p)
        posters.emplace_back([&] {
            // Each poster waits on its own group, so it waits only for its own 3000 tasks.
            ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("poster");
            for (int i = 0; i < 3000; ++i) pool->post([&] { ran.fetch_add(1); }, group, "p");
            group->wait();
        });
    for (auto& t : posters) t.join();
    // 4 posters × 3000 tasks.
    EXPECT_EQ(ran.load(), 12000);
}

TEST(ThreadPool, ThrowingTasksAreLoggedAndStillCounted) {
    testsupport::Watchdog dog("throwing tasks");
    ko::TaskQueuePtr pool = makePool(2, "Throw");
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("throw");
    // A 100-character task name shows how the log cuts long names.
    const std::string longName(100, 'L');
    CaptureStderr();
    pool->post([] { throw std::runtime_error("x"); }, group, "RIDUDIVURUDEV");
    pool->post([] { throw 7; }, group, "NotStd");
    pool->post(std::function<void()>(), group, "EmptyBody");
    pool->post([] { throw std::logic_error("long"); }, group, longName.c_str());
    group->wait();
    pool->waitAll();
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("Unhandled exception in RIDUDIVURUDEV: x\n"), std::string::npos) << log;
    // Log lines carry the worker's full name.
    EXPECT_TRUE(std::regex_search(log, std::regex("ERROR   VIDADIDADURU \\(Throw-[01]\\): Unhandled exception in NotStd\n")))
        << log;
    EXPECT_NE(log.find("Unhandled exception in NotStd\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unhandled exception in EmptyBody: bad_function_call"), std::string::npos) << log;
    // The logged task name is cut to 63 characters, so 64 L's in a row never appear.
    EXPECT_NE(log.find("Unhandled exception in " + std::string(63, 'L') + ": long\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(64, 'L')), std::string::npos);
    EXPECT_EQ(group->pending(), 0);
}

TEST(ThreadPool, CapturedStateIsGoneWhenTheWaiterResumes) {
    testsupport::Watchdog dog("captured state");
    ko::TaskQueuePtr pool = makePool(2, "Capture");
    for (int round = 0; round < 200; ++round) {
        // token is moved into the task, so the task holds the only reference. watch expires once
        // the task object is destroyed.
        auto token = std::make_shared<int>(round);
        std::weak_ptr<int> watch = token;
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("state");
        pool->post([token = std::move(token)] { (void)*token; }, group, "state");
        group->wait();
        // Over 200 rounds, the pool must destroy the finished task and its captures before wait
        // returns.
        ASSERT_TRUE(watch.expired()) << "round " << round;
    }
}

TEST(ThreadPool, DroppingTheCreatorsGroupEarlyKeepsTheGroupAlive) {
    testsupport::Watchdog dog("early drop");
    ko::TaskQueuePtr pool = makePool(2, "Early");
    ko::semaphore gate(0);
    std::atomic<int> ran{0};
    {
        // The creator's group pointer goes out of scope while all 10 tasks wait on the gate. Their
        // own references keep the group alive until they finish.
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("early");
        for (int i = 0; i < 10; ++i)
            pool->post(
                [&] {
                    gate.wait();
                    ran.fetch_add(1);
                },
                group, "early");
    }
    for (int i = 0; i < 10; ++i) gate.post();
    pool->waitAll();
    EXPECT_EQ(ran.load(), 10);
}

TEST(ThreadPool, DestroyingAPoolRunsEveryQueuedTask) {
    testsupport::Watchdog dog("destroy with queued tasks");
    std::atomic<int> ran{0};
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("queued");
    {
        ko::TaskQueuePtr pool = makePool(2, "Queued");
        for (int i = 0; i < 100; ++i)
            pool->post(
                [&] {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    ran.fetch_add(1);
                },
                group, "queued");
    }
    // Leaving the scope destroyed the pool, which ran all 100 queued tasks first, so both counts
    // are final here.
    EXPECT_EQ(ran.load(), 100);
    EXPECT_EQ(group->pending(), 0);
}

TEST(ThreadPool, TasksPostedByTasksDuringShutdownStillRun) {
    testsupport::Watchdog dog("posts during shutdown");
    std::atomic<int> ran{0};
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("chain");
    {
        ko::TaskQueuePtr pool = makePool(2, "Chain");
        // raw lets tasks post to the pool while pool.reset is under way, without holding a
        // reference.
        ko::TaskQueue* raw = pool.get();
        std::function<void(int)> chain = [&](int left) {
            ran.fetch_add(1);
            // Each link posts the next, 50 more after the first, so there are 51 runs in all.
            if (left > 0) raw->post([&chain, left] { chain(left - 1); }, group, "chain");
        };
        pool->post([&] { chain(50); }, group, "chain");
        pool.reset();  // the destruction waits for the whole chain
        EXPECT_EQ(ran.load(), 51);
    }
    EXPECT_EQ(group->pending(), 0);
}

TEST(ThreadPool, CallbacksAndIdleState) {
    testsupport::Watchdog dog("callbacks");
    ko::TaskQueuePtr pool = makePool(1, "Callbacks");
    EXPECT_TRUE(pool->isIdle());
    // Static so the captureless callback can reach it. It is reset below because a static keeps
    // its value across repeated runs of the test.
    static std::atomic<std::uintptr_t> sum{0};
    sum = 0;
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("cb");
    for (std::uintptr_t v = 1; v <= 10; ++v)
        pool->postCallback([](std::uintptr_t value) { sum.fetch_add(value); }, v, group, "cb");
    group->wait();
    // 1 + 2 + … + 10 = 55.
    EXPECT_EQ(sum.load(), 55u);
    pool->waitAll();
    EXPECT_TRUE(pool->isIdle());
}

TEST(ThreadPool, RunOneRunsAQueuedTaskOnTheCaller) {
    testsupport::Watchdog dog("run one");
    ko::TaskQueuePtr pool = makePool(1, "RunOne");
    ko::semaphore gate(0), started(0);
    pool->post(
        [&] {
            started.post();
            gate.wait();
        },
        nullptr, "blocker");
    started.wait();  // the only worker is busy now
    EXPECT_FALSE(pool->isIdle());
    std::thread::id ranOn;
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("one");
    pool->post([&] { ranOn = std::this_thread::get_id(); }, group, "queued");
    // With the only worker blocked, runOne takes the queued task and runs it on this thread,
    // returning true.
    EXPECT_TRUE(pool->runOne());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(group->pending(), 0);
    // The queue is empty, so runOne returns false.
    EXPECT_FALSE(pool->runOne());
    // A task that throws under runOne reaches the caller and is still counted.
    pool->post([] { throw std::runtime_error("to caller"); }, group, "thrower");
    EXPECT_THROW(pool->runOne(), std::runtime_error);
    // The group is counted down even though the task threw into runOne.
    EXPECT_EQ(group->pending(), 0);
    gate.post();
    pool->waitAll();
}

TEST(ThreadPool, CaptureModeHandsTheFirstExceptionToLaterCalls) {
    testsupport::Watchdog dog("capture mode");
    ko::TaskQueuePtr pool = makePool(2, "C", true);
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("capture");
    CaptureStderr();
    pool->post([] { throw std::runtime_error("first"); }, group, "bad");
    group->wait();  // the throwing task still counts as done
    // waitAll rethrows the captured exception. After that, post, isIdle, runOne and
    // rethrowWorkerException all rethrow it too.
    EXPECT_THROW(pool->waitAll(), std::runtime_error);
    try {
        pool->post([] {}, nullptr, "refused");
        FAIL() << "post after a captured exception must rethrow";
    } catch (const std::runtime_error& e) {
        // The rethrown exception is the first task's, with its message.
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_THROW(pool->isIdle(), std::runtime_error);
    EXPECT_THROW(pool->runOne(), std::runtime_error);
    EXPECT_THROW(pool->rethrowWorkerException(), std::runtime_error);
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("std exception: first"), std::string::npos) << log;
    EXPECT_NE(log.find("thread pool: worker thread 'C-"), std::string::npos) << log;
    EXPECT_NE(log.find("' has thrown an exception"), std::string::npos) << log;
    pool.reset();  // shutting down after a capture does not hang
}

TEST(ThreadPool, WorkerInfosAndAtLeastOneWorker) {
    testsupport::Watchdog dog("infos");
    ko::thread::ThreadInfo infos[2];
    // Only the second worker's info differs, by priority.
    infos[1].priority = ko::thread::BELOW_NORMAL;
    ko::TaskQueuePtr pool(new ko::ThreadPool(nullptr, 2, ko::thread::NORMAL, "Infos", infos, false));
    EXPECT_EQ(pool->getThreadCount(), 2u);
    ko::TaskQueuePtr none = makePool(0, "None");
    // A request for 0 workers still gives one, and that worker runs posted tasks.
    EXPECT_EQ(none->getThreadCount(), 1u);
    std::atomic<bool> ran{false};
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("none");
    none->post([&] { ran = true; }, group, "none");
    group->wait();
    EXPECT_TRUE(ran.load());
}

int countThreads() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

long virtualMemoryBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7)) * 1024;
    return -1;
}

TEST(ThreadPool, AWorkerThatCannotStartStopsTheOthers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit cannot be combined with a sanitizer's shadow memory";
#endif
    // In a child process whose address space leaves room for a few thread
    // stacks only, a pool of 64 workers cannot be made.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        const int before = countThreads();
        const long used = virtualMemoryBytes();
        rlimit limit{};
        // The limit is current usage plus 48 MiB, so a VmSize of 200 MiB gives a limit of 248 MiB.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(used + 48L * 1024 * 1024);
        // Exit code 10 means the limit could not be set.
        if (used < 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
        int code = 0;
        // Exit 0 only when construction throws std::system_error and the thread count is back to
        // its start. 11 means all workers started, 12 that threads remain, and 13 another
        // exception type.
        try {
            ko::ThreadPool pool(nullptr, 64, ko::thread::NORMAL, "Limited", nullptr, false);
            code = 11;  // all 64 started: the limit did not bite
        } catch (const std::system_error&) {
            if (countThreads() != before) code = 12;  // started workers must be joined
        } catch (...) {
            code = 13;
        }
        _exit(code);
    }
    const testsupport::ChildResult child = testsupport::waitForChild(pid);
    ASSERT_FALSE(child.hung);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
}

TEST(ThreadPool, CreatePostDestroyCycles) {
    testsupport::Watchdog dog("pool cycles");
    for (int cycle = 0; cycle < 200; ++cycle) {
        std::atomic<int> ran{0};
        // The worker count cycles 1..4 and the task count 0..6, and only odd cycles wait.
        // Destruction therefore often meets tasks still queued.
        ko::TaskQueuePtr pool = makePool(1 + cycle % 4, "Cycle");
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("cycle");
        for (int i = 0; i < cycle % 7; ++i) pool->post([&] { ran.fetch_add(1); }, group, "c");
        if (cycle % 2) group->wait();
        pool.reset();
        ASSERT_EQ(ran.load(), cycle % 7);
    }
}

}  // namespace
