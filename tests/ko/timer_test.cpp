#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "ko/tasks/MainTask.h"
#include "ko/tasks/Timer.h"
#include "support/Watchdog.h"

namespace {

// Keeps the timer's runs until the test runs them.
class HeldTargets : public ko::Timer::Targets {
public:
    void postTimerRun(std::int32_t target, std::function<void()> run) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_runs.push_back({target, std::move(run)});
    }
    void drainTimerTarget(std::int32_t target) override {
        ++drains;
        runAll(target);
    }
    std::size_t held() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_runs.size();
    }
    // Runs the runs held for target (every target when -1) at the time of the
    // call, in order; runs the timer posts meanwhile stay held for the next call.
    int runAll(std::int32_t target = -1) {
        std::deque<std::function<void()>> taken;
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (auto it = m_runs.begin(); it != m_runs.end();) {
                if (target >= 0 && it->first != target) {
                    ++it;
                    continue;
                }
                taken.push_back(std::move(it->second));
                it = m_runs.erase(it);
            }
        }
        for (std::function<void()>& run : taken) run();
        return static_cast<int>(taken.size());
    }
    bool waitHeld(std::size_t n) {
        for (int i = 0; i < 5000; ++i) {
            if (held() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Destroys every held run without running it.
    void dropAll() {
        std::deque<std::pair<std::int32_t, std::function<void()>>> runs;
        {
            std::lock_guard<std::mutex> g(m_lock);
            runs.swap(m_runs);
        }
    }
    std::atomic<int> drains{0};
    std::int32_t firstTarget() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_runs.empty() ? -1 : m_runs.front().first;
    }

private:
    std::mutex m_lock;
    std::deque<std::pair<std::int32_t, std::function<void()>>> m_runs;
};

TEST(Timer, ARunIsNotPostedAgainUntilItHasEnded) {
    testsupport::Watchdog dog("timer overlap");
    HeldTargets targets;
    ko::Timer timer(targets);
    int runs = 0;
    timer.add(ko::TIMER_LOW, [&runs] { return ++runs < 100; }, 0.001);
    ASSERT_TRUE(targets.waitHeld(1));
    EXPECT_EQ(targets.firstTarget(), ko::TIMER_LOW);
    // The interval passes many times while the run waits: still one run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(targets.held(), 1u);
    EXPECT_EQ(targets.runAll(), 1);
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(targets.waitHeld(1));  // posted again once ended
    EXPECT_EQ(targets.runAll(), 1);
    timer.stop();
}

TEST(Timer, FalseEndsTheEntry) {
    testsupport::Watchdog dog("timer end");
    HeldTargets targets;
    ko::Timer timer(targets);
    int runs = 0;
    timer.add(ko::TIMER_NORM, [&runs] { return ++runs < 2; }, 0.001);
    ASSERT_TRUE(targets.waitHeld(1));
    targets.runAll();
    ASSERT_TRUE(targets.waitHeld(1));
    targets.runAll();  // returns false: the entry ends
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(targets.held(), 0u);
    EXPECT_EQ(runs, 2);
}

TEST(Timer, RemoveWaitsForAQueuedSynchronousRun) {
    testsupport::Watchdog dog("timer remove");
    HeldTargets targets;
    ko::Timer timer(targets);
    int runs = 0;
    const std::uint64_t key = timer.add(ko::TIMER_SYNC_B, [&runs] { return ++runs < 1000; }, 0.001);
    ASSERT_TRUE(targets.waitHeld(1));
    timer.remove(key);  // drains the synchronous target to finish the queued run
    EXPECT_GE(targets.drains.load(), 1);
    EXPECT_EQ(runs, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(targets.held(), 0u);
    timer.remove(key);   // gone: nothing happens
    timer.remove(12345);  // never existed
}

// A synchronous target, so that remove() drains the run the timer may have
// queued again after the second one; on a queue nobody runs, remove() would
// wait for that run for ever. A throw that left the entry marked running
// still hangs remove() here: there is then no run to drain.
TEST(Timer, ACallbackThatThrowsKeepsItsEntry) {
    testsupport::Watchdog dog("timer throw");
    HeldTargets targets;
    ko::Timer timer(targets);
    int runs = 0;
    const std::uint64_t key = timer.add(
        ko::TIMER_SYNC_A,
        [&runs]() -> bool {
            if (++runs == 1) throw std::runtime_error("timer");
            return true;
        },
        0.001);
    ASSERT_TRUE(targets.waitHeld(1));
    EXPECT_THROW(targets.runAll(), std::runtime_error);
    ASSERT_TRUE(targets.waitHeld(1));
    targets.runAll();
    EXPECT_EQ(runs, 2);
    timer.remove(key);  // not stuck as "running"
}

// An entry whose run is queued when the timer stops ends with that run:
// its callback (and what the callback owns) is destroyed whether the run is
// then made, ends the entry, or is dropped unrun by its queue. Entries left
// idle in the list end at the stop itself.
TEST(Timer, EntriesOfAStoppedTimerAreFreed) {
    testsupport::Watchdog dog("timer stop frees");
    enum Fate { RUN_AGAIN, RUN_AND_END, DROPPED, IDLE };
    for (Fate fate : {RUN_AGAIN, RUN_AND_END, DROPPED, IDLE}) {
        SCOPED_TRACE(fate);
        HeldTargets targets;
        std::weak_ptr<int> watch;
        {
            ko::Timer timer(targets);
            auto owned = std::make_shared<int>(7);
            watch = owned;
            const bool again = fate != RUN_AND_END;
            timer.add(ko::TIMER_SYNC_A, [owned, again] { return again && *owned == 7; },
                      fate == IDLE ? 1000.0 : 0.001);
            if (fate != IDLE) {
                ASSERT_TRUE(targets.waitHeld(1));
            }
            owned.reset();
            timer.stop();
            EXPECT_EQ(watch.expired(), fate == IDLE);
            if (fate == DROPPED)
                targets.dropAll();
            else
                targets.runAll();
            EXPECT_TRUE(watch.expired());
        }
    }
}

TEST(Timer, StopsPromptlyWithoutEntries) {
    testsupport::Watchdog dog("timer stop", std::chrono::seconds(30));
    HeldTargets targets;
    for (int i = 0; i < 20; ++i) {
        ko::Timer timer(targets);
        EXPECT_TRUE(timer.threadName().str().starts_with("TaskQueueTimer"));
    }  // each waits 1000 s for work; destruction wakes and joins it
}

}  // namespace
