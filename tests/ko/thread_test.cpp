/*
 * Exercises the ko thread, semaphore and critical-section wrappers on Linux, checking their
 * effects through the kernel rather than through the wrappers themselves. Thread names are read
 * back from /proc, affinity and scheduling from sched_getaffinity, getpriority and
 * pthread_getschedparam, and signal masks from pthread_sigmask. Start reports are captured by
 * swapping the debug-output hook for one that records each line. Several tests start one
 * ko::thread object again after join, and many pass results out of the body through captured
 * locals that are read only after join() has returned.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ko/CriticalSection.h"
#include "ko/Semaphore.h"
#include "ko/Thread.h"
#include "ko/platform/DebugOutput.h"
#include "ko/platform/ThreadName.h"

namespace {

// Reads the kernel's name for a thread from its comm entry; getline drops the trailing newline,
// and a thread that has already exited leaves the stream unopened, so the result is empty.
std::string osName(std::uint64_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string currentDescription() {
    char buf[256];
    // The 256-byte buffer is larger than the 127 bytes the long-name test expects descriptions to
    // be cut to.
    ko::platform::getCurrentThreadDescription(buf, sizeof buf);
    return buf;
}

// Collects the debugger output of the test's threads.
struct DebugCapture {
    // Storage is static because the hook installed is a plain function with no object to reach;
    // the mutex serialises started threads that report while the test reads.
    static inline std::mutex lock;
    static inline std::vector<std::string> lines;
    ko::platform::DebugOutputHook previous;
    DebugCapture() {
        std::lock_guard<std::mutex> g(lock);
        lines.clear();
        // Keeps the hook that was installed so the destructor can put it back, leaving later tests
        // unaffected.
        previous = ko::platform::setDebugOutputHook(&hook);
    }
    ~DebugCapture() { ko::platform::setDebugOutputHook(previous); }
    static void hook(const char* text) {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(text);
    }
    static std::vector<std::string> taken() {
        std::lock_guard<std::mutex> g(lock);
        return lines;
    }
};

TEST(ThreadName, ShortOsNames) {
    // Each case pairs a full name with the kernel name expected, at most 15 bytes. A trailing
    // number survives and the head is cut, so 'GlobalThreadPoolBelowNormal-3' keeps 13 head bytes
    // plus '-3'. A digit tail too long to fit, as in 'TaskQueueTimer1234567890123456', falls back
    // to a plain cut. In the UTF-8 case the head 'Pöööööö' is 13 bytes: P and six two-byte
    // characters, since a seventh would split. The last case repeats one three-byte sequence six
    // times and keeps five, 15 bytes.
    struct Case {
        std::string full, os;
    } cases[] = {
        {"", ""},
        {"TaskQueueTimer0", "TaskQueueTimer0"},
        {"GlobalThreadPoolBelowNormal-3", "GlobalThreadP-3"},
        {"GlobalThreadPoolBelowNormal-12", "GlobalThread-12"},
        {"AVeryLongThreadNameWithoutTail", "AVeryLongThread"},
        {"TaskQueueTimer12", "TaskQueueTime12"},
        {"TaskQueueTimer1234567890123456", "TaskQueueTimer1"},
        // A tail that would leave no head is not kept.
        {"x-abcdefghijklmnopq", "x-abcdefghijklm"},
        // Never cut inside a UTF-8 character: "Pööl" is P, 2x 2 bytes, l.
        {"Pööööööööööööööl-1", "Pöööööö-1"},
        {"\xe6\xb1\xa0\xe6\xb1\xa0\xe6\xb1\xa0\xe6\xb1\xa0\xe6\xb1\xa0\xe6\xb1\xa0",
         "\xe6\xb1\xa0\xe6\xb1\xa0\xe6\xb1\xa0\xe6\xb1\xa0\xe6\xb1\xa0"},
    };
    for (const auto& c : cases) {
        const std::string os = ko::platform::shortOsThreadName(c.full);
        EXPECT_EQ(os, c.os) << c.full;
        // Checks the limit separately, so a wrong expected string in the table cannot hide an
        // over-long result.
        EXPECT_LE(os.size(), ko::platform::kOsThreadNameMax);
    }
}

TEST(Thread, NamesReachTheOsAndTheDescription) {
    ko::thread t;
    std::string seen;
    // After the body come the priority, a zero mask and the name. The name is longer than the
    // kernel keeps, so the OS sees the shortened form while the description keeps it whole.
    t.start([&] { seen = currentDescription(); }, ko::thread::NORMAL, 0, "GlobalThreadPoolBelowNormal-3");
    ASSERT_TRUE(t.joinable());
    const std::uint64_t tid = t.id();
    EXPECT_NE(tid, 0u);
    const std::string os = osName(tid);  // the thread may already have ended; then the name is gone
    if (!os.empty()) {
        EXPECT_EQ(os, "GlobalThreadP-3");
    }
    t.join();
    EXPECT_EQ(seen, "GlobalThreadPoolBelowNormal-3");
    EXPECT_FALSE(t.joinable());
    // The object keeps the full name even after join.
    EXPECT_EQ(t.name().str(), "GlobalThreadPoolBelowNormal-3");
}

TEST(Thread, OsNameVisibleWhileRunning) {
    // The semaphore holds the thread inside its body, so its /proc entry is certain to exist when
    // read.
    ko::semaphore release(0);
    ko::thread t;
    t.start([&] { release.wait(); }, 0, "Worker-7");
    // A name of 15 bytes or fewer reaches the kernel unchanged.
    EXPECT_EQ(osName(t.id()), "Worker-7");
    release.post();
    t.join();
}

TEST(Thread, LongNameIsCutTo127Bytes) {
    const std::string name(200, 'n');
    std::string seen;
    ko::thread t;
    t.start([&] { seen = currentDescription(); }, 0, name.c_str());
    t.join();
    // The 200-byte name is cut to 127 bytes for the description, while name() still returns all
    // 200.
    EXPECT_EQ(seen, std::string(127, 'n'));
    EXPECT_EQ(t.name().str(), name);
}

TEST(Thread, ReportsStartToDebugOutput) {
    // Installed before either thread starts, so both start reports are recorded.
    DebugCapture capture;
    ko::thread t;
    t.start([] {}, ko::thread::ThreadInfo{}, "Reporter");
    t.join();
    ko::thread unnamed;
    // A null name is reported as 'unnamed'.
    unnamed.start([] {}, ko::thread::ThreadInfo{}, nullptr);
    unnamed.join();
    const auto lines = capture.taken();
    ASSERT_EQ(lines.size(), 2u);
    // A default ThreadInfo is expected to report these values; idealCore varies, so only the text
    // around it is checked.
    EXPECT_TRUE(lines[0].starts_with("created thread 'Reporter' (priority:2 mem:5 throttling:2 idealCore:")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" affinity:0)\n")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("created thread 'unnamed' (")) << lines[1];
}

TEST(Thread, AffinityIsAppliedAndReported) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = -1;
    // Picks the lowest allowed processor under 64, since the mask passed to start is a 64-bit
    // value with one bit per processor.
    for (int i = 0; i < 64 && cpu < 0; ++i)
        if (CPU_ISSET(i, &allowed)) cpu = i;
    if (cpu < 0) GTEST_SKIP() << "no processor below 64 available";
    DebugCapture capture;
    int count = 0;
    bool onlyThatOne = false;
    ko::thread t;
    t.start(
        [&] {
            cpu_set_t set;
            sched_getaffinity(0, sizeof set, &set);
            // Read inside the body, so this is the started thread's own mask.
            count = CPU_COUNT(&set);
            onlyThatOne = CPU_ISSET(cpu, &set);
        },
        std::uint64_t(1) << cpu, "Pinned");
    t.join();
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(onlyThatOne);
    const auto lines = capture.taken();
    ASSERT_EQ(lines.size(), 1u);
    // The mask is reported in binary, highest bit first: for processor 3 the mask is 8 and the
    // line ends 'affinity:1000)'.
    EXPECT_TRUE(lines[0].ends_with("affinity:1" + std::string(cpu, '0') + ")\n")) << lines[0];
}

TEST(Thread, LowerPrioritiesAreApplied) {
    // errno is cleared because getpriority can legitimately return -1, so only errno tells a
    // failure apart.
    errno = 0;
    const int baseNice = getpriority(PRIO_PROCESS, 0);
    int nice = 0, policy = -1;
    ko::thread t;
    t.start(
        [&] {
            errno = 0;
            // Linux keeps a nice value per thread, so the started thread's own id is queried
            // rather than the process.
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(ko::thread::currentThreadId()));
        },
        ko::thread::BELOW_NORMAL, 0, "Below");
    t.join();
    // BELOW_NORMAL adds 5 to the starter's nice value, capped at 19: from 0 it becomes 5, from 17
    // it becomes 19.
    EXPECT_EQ(nice, std::min(baseNice + 5, 19));
    t.start(
        [&] {
            sched_param p;
            pthread_getschedparam(pthread_self(), &policy, &p);
        },
        ko::thread::IDLE, 0, "Idle");
    t.join();
    // IDLE switches the thread to the SCHED_IDLE policy instead of changing its nice value.
    EXPECT_EQ(policy, SCHED_IDLE);
    // Raising may be refused; the thread still runs.
    bool ran = false;
    t.start([&] { ran = true; }, ko::thread::TIME_CRITICAL, 0, "Critical");
    t.join();
    EXPECT_TRUE(ran);
}

TEST(Thread, AsynchronousSignalsStayWithTheHost) {
    // Both start at the value that fails the test, so a body that never ran cannot pass.
    bool intBlocked = false, segvBlocked = true;
    ko::thread t;
    t.start(
        [&] {
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            intBlocked = sigismember(&mask, SIGINT) == 1;
            segvBlocked = sigismember(&mask, SIGSEGV) == 1;
        },
        0, "Signals");
    t.join();
    // SIGINT is blocked in started threads so it is left to the host's own threads, while SIGSEGV
    // stays deliverable to the thread that faults.
    EXPECT_TRUE(intBlocked);
    EXPECT_FALSE(segvBlocked);
    // The starter's own mask is unchanged.
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

TEST(Thread, BodyExceptionsAndEmptyBodiesEndQuietly) {
    ko::thread t;
    // An exception escaping the body is swallowed; join returns normally and the object can be
    // started again.
    t.start([] { throw std::runtime_error("ignored"); }, 0, "Thrower");
    t.join();
    t.start([] { throw 42; }, 0, "Thrower");
    t.join();
    // An empty std::function is accepted and the thread simply ends.
    t.start(std::function<void()>(), 0, "Empty");
    t.join();
    SUCCEED();
}

TEST(Thread, JoinWithoutThreadOrTwiceDoesNothing) {
    ko::thread never;
    EXPECT_FALSE(never.joinable());
    // A never-started object reports id 0, and joining it does nothing.
    EXPECT_EQ(never.id(), 0u);
    never.join();
    ko::thread t;
    t.start([] {}, 0, "Once");
    t.join();
    // A second join after a completed one does nothing either.
    t.join();
    EXPECT_FALSE(t.joinable());
}

TEST(Thread, JoiningItselfThrowsAndLeavesTheThreadRunning) {
    ko::thread t;
    ko::semaphore go(0);
    std::string error;
    // Atomic because the main thread reads it while the body runs, with no join to order the
    // accesses; the body writes error before setting it, so error is settled once continued reads
    // true.
    std::atomic<bool> continued{false};
    t.start(
        [&] {
            // Waits until start() has returned, so t refers to the running thread when the body
            // joins it.
            go.wait();
            try {
                t.join();
            } catch (const std::system_error& e) {
                error = e.what();
            }
            continued = true;
        },
        0, "SelfJoin");
    go.post();
    // The failed self-join released the thread object, so wait by other means.
    for (int i = 0; i < 10000 && !continued; ++i) ko::thread::shortSleep();
    EXPECT_TRUE(continued);
    // The failed wait surfaces as a std::system_error whose text starts with this prefix.
    EXPECT_TRUE(error.starts_with("Wait for working thread failed with code ")) << error;
}

TEST(Thread, MoveTransfersTheThread) {
    ko::semaphore release(0);
    ko::thread a;
    a.start([&] { release.wait(); }, 0, "Moved");
    const std::uint64_t id = a.id();
    // Moving carries the running thread, its id and its name, and leaves the source not joinable.
    ko::thread b(std::move(a));
    EXPECT_FALSE(a.joinable());
    EXPECT_TRUE(b.joinable());
    EXPECT_EQ(b.id(), id);
    EXPECT_EQ(b.name().str(), "Moved");
    ko::thread c;
    // Move assignment into an empty object transfers it the same way.
    c = std::move(b);
    EXPECT_EQ(c.id(), id);
    release.post();
    c.join();
}

TEST(Thread, ProcessorCounts) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // The process thread count equals the processors in the calling thread's affinity mask, and
    // the total processor count is never smaller.
    EXPECT_EQ(ko::thread::getProcessThreadCount(), static_cast<std::uint32_t>(CPU_COUNT(&set)));
    EXPECT_GE(ko::thread::getCpuCount(), ko::thread::getProcessThreadCount());
    EXPECT_NE(ko::thread::currentThreadId(), 0u);
}

TEST(Thread, ProcessThreadCountFollowsTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two processors";
    // Restrict a helper thread (its own mask is what sched_getaffinity(0) reads).
    std::uint32_t seen = 0;
    // A separate std::thread is restricted, so the main thread keeps its full mask for later
    // tests.
    std::thread helper([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // Pins to the first allowed processor only.
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &all)) {
                CPU_SET(i, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
        seen = ko::thread::getProcessThreadCount();
    });
    helper.join();
    // With a one-processor mask the count follows the mask rather than the machine.
    EXPECT_EQ(seen, 1u);
}

TEST(Semaphore, CountsAndTimedWaits) {
    // Starting at 2, two takes succeed and the third fails; a 5 ms wait and a negative timeout
    // both fail with no count left, and a negative initial count throws.
    ko::semaphore s(2);
    EXPECT_TRUE(s.tryWait());
    EXPECT_TRUE(s.timedWait(0));
    EXPECT_FALSE(s.tryWait());
    EXPECT_FALSE(s.timedWait(0.005));
    EXPECT_FALSE(s.timedWait(-1.0));
    s.post();
    EXPECT_TRUE(s.timedWait(1000.0));
    EXPECT_THROW(ko::semaphore(-1), std::runtime_error);
}

TEST(Semaphore, EveryPostWakesExactlyOneTake) {
    ko::semaphore s(0);
    constexpr int kThreads = 4, kEach = 5000;
    std::atomic<int> taken{0};
    std::vector<std::thread> consumers, producers;
    for (int i = 0; i < kThreads; ++i)
        consumers.emplace_back([&] {
            for (int k = 0; k < kEach; ++k) {
                // Odd iterations block and even ones poll with 1 ms timeouts, so both take paths
                // compete for the same posts.
                if (k % 2) {
                    s.wait();
                } else {
                    while (!s.timedWait(0.001)) {
                    }
                }
                taken.fetch_add(1);
            }
        });
    for (int i = 0; i < kThreads; ++i)
        producers.emplace_back([&] {
            for (int k = 0; k < kEach; ++k) s.post();
        });
    for (auto& t : producers) t.join();
    for (auto& t : consumers) t.join();
    EXPECT_EQ(taken.load(), kThreads * kEach);
    // Four producers post 20000 times in all and exactly 20000 takes succeed, leaving none over.
    EXPECT_FALSE(s.tryWait());
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
    ko::CriticalSection cs;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            ko::CriticalSectionGuard outer(cs);
            // Entering again on the owning thread must not deadlock, and each guard releases one
            // level.
            ko::CriticalSectionGuard inner(cs);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // counter is a plain long, so 40000 holds only if the two threads never increment it at once.
    EXPECT_EQ(counter, 40000);
    cs.enter();
    bool other = true;
    // Another thread cannot enter while the main thread holds it, so tryEnter fails rather than
    // blocking.
    std::thread probe([&] { other = cs.tryEnter(); });
    probe.join();
    EXPECT_FALSE(other);
    cs.leave();
}

}  // namespace
