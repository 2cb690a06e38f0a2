#include "ko/tasks/Timer.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "ko/CoreStatics.h"
#include "ko/Time.h"

namespace ko {

namespace {
std::atomic<std::uint32_t> g_timerNumber{0};
constexpr double kIdleWait = 1000.0;
constexpr double kMinWait = 0.0011;
}  // namespace

void TimerEntryDeleter::operator()(TimerEntry* entry) const noexcept {
    entry->~TimerEntry();
    core::timerEntryPool().free(entry);
}

void Timer::restartNumbering() noexcept { g_timerNumber.store(0, std::memory_order_relaxed); }

Timer::Timer(Targets& targets) : m_targets(targets) {
    const std::string name = "TaskQueueTimer" + std::to_string(g_timerNumber.fetch_add(1, std::memory_order_relaxed));
    m_thread.start([this] { worker(); }, thread::ThreadInfo{}, name.c_str());
}

Timer::~Timer() { stop(); }

void Timer::stop() {
    if (m_stopped) return;
    m_stopped = true;
    m_running.store(false, std::memory_order_release);
    m_wake.post();
    try {
        m_thread.join();
    } catch (...) {
    }
    ko::vector<TimerEntryPtr> entries;
    {
        CriticalSectionGuard guard(m_lock);
        entries.swap(m_entries);
    }
    // Outside the lock: a callback's destructor may do anything. A run still
    // queued or under way holds its entry and ends it.
    entries.clear();
    m_due.clear();
}

std::uint64_t Timer::add(std::int32_t target, std::function<bool()> callback, double interval) {
    if (target < TIMER_NORM || target > TIMER_SYNC_B) throw std::invalid_argument("timer target out of range");
    TimerEntryPtr entry(new (core::timerEntryPool().allocate()) TimerEntry);
    entry->target = target;
    entry->callback = std::move(callback);
    entry->interval = interval;
    entry->elapsed = -1.0;
    entry->key = m_nextKey.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t key = entry->key;
    {
        CriticalSectionGuard guard(m_lock);
        m_entries.push_back(std::move(entry));
    }
    m_wake.post();
    return key;
}

TimerEntryPtr Timer::unlist(const TimerEntry& entry) {
    CriticalSectionGuard guard(m_lock);
    auto it = std::find(m_entries.begin(), m_entries.end(), &entry);
    if (it == m_entries.end()) return nullptr;
    TimerEntryPtr listed = std::move(*it);
    *it = std::move(m_entries.back());
    m_entries.pop_back();
    return listed;
}

void Timer::remove(std::uint64_t key) {
    TimerEntryPtr entry;
    {
        CriticalSectionGuard guard(m_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [key](const TimerEntryPtr& e) { return e->key == key; });
        if (it == m_entries.end()) return;
        entry = std::move(*it);
        *it = std::move(m_entries.back());
        m_entries.pop_back();
    }
    m_wake.post();
    while (entry->running.load(std::memory_order_acquire) != 0) {
        if (entry->target == TIMER_SYNC_A || entry->target == TIMER_SYNC_B) m_targets.drainTimerTarget(entry->target);
        thread::shortSleep();
    }
    // No run is queued or under way: the callback ends now; the record goes
    // back to the pool with the last reference (a finished run's task may
    // still hold one for a moment).
    entry->callback = nullptr;
}

void Timer::run(TimerEntry& entry) {
    bool again = true;
    try {
        again = entry.callback();
    } catch (...) {
        // The entry stays and runs again; the queue that ran this logs the error.
        {
            CriticalSectionGuard guard(m_lock);
            entry.elapsed = 0.0;
        }
        entry.running.store(0, std::memory_order_release);
        throw;
    }
    if (again) {
        {
            CriticalSectionGuard guard(m_lock);
            entry.elapsed = 0.0;
        }
        entry.running.store(0, std::memory_order_release);
        return;
    }
    // The entry ends. When a remover took it out first, the remover ends the
    // callback once running is clear; otherwise this run does.
    if (TimerEntryPtr listed = unlist(entry)) {
        m_wake.post();
        entry.callback = nullptr;
    }
    entry.running.store(0, std::memory_order_release);
}

void Timer::worker() {
    double nextWait = kIdleWait;
    while (m_running.load(std::memory_order_acquire)) {
        const double t0 = ko::getTime();
        m_wake.timedWait(std::max(nextWait, kMinWait));
        nextWait = kIdleWait;
        const double t1 = ko::getTime();
        m_due.clear();
        {
            CriticalSectionGuard guard(m_lock);
            for (const TimerEntryPtr& entry : m_entries) {
                if (entry->elapsed < 0.0) {
                    entry->elapsed = 0.0;
                    nextWait = std::min(nextWait, entry->interval);
                    continue;
                }
                entry->elapsed += t1 - t0;
                if (entry->elapsed < entry->interval) {
                    nextWait = std::min(nextWait, entry->interval - entry->elapsed);
                    continue;
                }
                std::int32_t idle = 0;
                if (entry->running.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
                    m_due.push_back(entry);
                nextWait = std::min(nextWait, entry->interval);
            }
        }
        // Posted outside the lock: a target may run the task at once.
        for (TimerEntryPtr& entry : m_due) {
            try {
                // The run holds the entry until its task is destroyed, run or not.
                m_targets.postTimerRun(entry->target, [this, held = entry] { run(*held); });
            } catch (...) {
                entry->running.store(0, std::memory_order_release);
            }
        }
        m_due.clear();
    }
}

}  // namespace ko
