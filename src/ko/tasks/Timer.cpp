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
    CriticalSectionGuard guard(m_lock);
    for (TimerEntry* entry : m_entries) {
        // A run still queued somewhere keeps its record.
        if (entry->running.load(std::memory_order_acquire) == 0) freeEntry(entry);
    }
    m_entries.clear();
    m_entries.shrink_to_fit();
}

std::uint64_t Timer::add(std::int32_t target, std::function<bool()> callback, double interval) {
    if (target < TIMER_NORM || target > TIMER_SYNC_B) throw std::invalid_argument("timer target out of range");
    auto* entry = new (core::timerEntryPool().allocate()) TimerEntry;
    entry->target = target;
    entry->callback = std::move(callback);
    entry->interval = interval;
    entry->elapsed = -1.0;
    entry->key = m_nextKey.fetch_add(1, std::memory_order_relaxed);
    try {
        CriticalSectionGuard guard(m_lock);
        m_entries.push_back(entry);
    } catch (...) {
        freeEntry(entry);
        throw;
    }
    m_wake.post();
    return entry->key;
}

void Timer::freeEntry(TimerEntry* entry) noexcept {
    entry->~TimerEntry();
    core::timerEntryPool().free(entry);
}

bool Timer::unlist(TimerEntry* entry) {
    CriticalSectionGuard guard(m_lock);
    auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it == m_entries.end()) return false;
    *it = m_entries.back();
    m_entries.pop_back();
    return true;
}

void Timer::remove(std::uint64_t key) {
    TimerEntry* entry = nullptr;
    {
        CriticalSectionGuard guard(m_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [key](TimerEntry* e) { return e->key == key; });
        if (it == m_entries.end()) return;
        entry = *it;
        *it = m_entries.back();
        m_entries.pop_back();
    }
    m_wake.post();
    while (entry->running.load(std::memory_order_acquire) != 0) {
        if (entry->target == TIMER_SYNC_A || entry->target == TIMER_SYNC_B) m_targets.drainTimerTarget(entry->target);
        thread::shortSleep();
    }
    freeEntry(entry);
}

void Timer::run(TimerEntry* entry) {
    bool again = true;
    try {
        again = entry->callback();
    } catch (...) {
        // The entry stays and runs again; the queue that ran this logs the error.
        {
            CriticalSectionGuard guard(m_lock);
            entry->elapsed = 0.0;
        }
        entry->running.store(0, std::memory_order_release);
        throw;
    }
    if (again) {
        {
            CriticalSectionGuard guard(m_lock);
            entry->elapsed = 0.0;
        }
        entry->running.store(0, std::memory_order_release);
        return;
    }
    // The entry ends. When a remover took it out first, the remover frees it
    // once running is clear; otherwise this run does.
    if (unlist(entry)) {
        m_wake.post();
        freeEntry(entry);
    } else {
        entry->running.store(0, std::memory_order_release);
    }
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
            for (TimerEntry* entry : m_entries) {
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
        for (TimerEntry* entry : m_due) {
            try {
                m_targets.postTimerRun(entry->target, [this, entry] { run(entry); });
            } catch (...) {
                entry->running.store(0, std::memory_order_release);
            }
        }
    }
}

}  // namespace ko
