#pragma once
// The task-queue manager's timer: a thread that sleeps until the next entry is
// due, then posts a run of the entry's callback to the entry's target (a pool
// slot or a synchronous queue). A callback that returns false ends its entry.

#include <atomic>
#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "ko/CriticalSection.h"
#include "ko/Semaphore.h"
#include "ko/Shared.h"
#include "ko/Thread.h"

namespace ko {

enum TimerTarget : std::int32_t {
    TIMER_NORM = 0,
    TIMER_BELOW_NORMAL = 1,
    TIMER_LOW = 2,
    TIMER_SYNC_A = 3,
    TIMER_SYNC_B = 4,
};

// One timer entry. Its record is counted: the timer's list holds one
// reference and the posted run of it another, so a run still queued or under
// way when the entry leaves the list (or the timer stops) ends the record
// when it is over, or when its queue drops it unrun.
struct TimerEntry : SharedLite {
    std::int32_t target = TIMER_NORM;
    std::function<bool()> callback;
    double interval = 0.0;
    double elapsed = -1.0;  // seconds since the last run ended; negative: not started
    std::atomic<std::int32_t> running{0};  // 1 while a run is queued or under way
    std::uint64_t key = 0;
};

// Returns an entry's record to the entry pool.
struct TimerEntryDeleter {
    void operator()(TimerEntry* entry) const noexcept;
};
using TimerEntryPtr = Ptr<TimerEntry, TimerEntryDeleter>;

class Timer {
public:
    // Where the timer sends its runs.
    class Targets {
    public:
        // Posts run to target, with no task group.
        virtual void postTimerRun(std::int32_t target, std::function<void()> run) = 0;
        // Runs what waits in a synchronous target on the calling thread.
        virtual void drainTimerTarget(std::int32_t target) = 0;

    protected:
        ~Targets() = default;
    };

    // Starts the thread "TaskQueueTimer<n>" (n counts the timers of the process from 0).
    explicit Timer(Targets& targets);
    // Stops the thread if stop() has not.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Adds an entry run every interval seconds, the first time after one full
    // interval; returns its key (never 0). Throws std::invalid_argument for a
    // target that is not a TimerTarget.
    std::uint64_t add(std::int32_t target, std::function<bool()> callback, double interval);
    // Takes the entry out and returns once no run of it is queued or under
    // way. Must not be called from that entry's own run. Unknown keys do nothing.
    void remove(std::uint64_t key);
    // Stops and joins the thread; entries still registered are dropped (one
    // whose run is queued or under way ends with that run).
    void stop();

    std::uint64_t threadId() const noexcept { return m_thread.id(); }
    const ko::string& threadName() const noexcept { return m_thread.name(); }

    // The next timer of the process is numbered 0 again (a forked child).
    static void restartNumbering() noexcept;

private:
    void worker();
    void run(TimerEntry& entry);
    // Takes entry out of the list and hands over the list's reference; null
    // when it is no longer there.
    TimerEntryPtr unlist(const TimerEntry& entry);

    thread m_thread;
    semaphore m_wake{0};
    std::atomic<bool> m_running{true};
    CriticalSection m_lock;
    ko::vector<TimerEntryPtr> m_entries;
    ko::vector<TimerEntryPtr> m_due;  // the thread's own scratch list
    Targets& m_targets;
    std::atomic<std::uint64_t> m_nextKey{1};
    bool m_stopped = false;
};

}  // namespace ko
