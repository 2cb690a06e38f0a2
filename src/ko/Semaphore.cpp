#include "ko/Semaphore.h"

#include <chrono>
#include <stdexcept>

namespace ko {

semaphore::semaphore(std::int32_t initialCount) : m_count(initialCount) {
    if (initialCount < 0) throw std::runtime_error("failed to create semaphore");
}

void semaphore::Sleepers::signal() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ++handed;
    }
    // Outside the lock, so the woken thread does not run into it at once.
    cond.notify_one();
}

void semaphore::Sleepers::wait() {
    std::unique_lock<std::mutex> guard(lock);
    cond.wait(guard, [this] { return handed > 0; });
    --handed;
}

bool semaphore::Sleepers::waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> guard(lock);
    if (!cond.wait_until(guard, deadline, [this] { return handed > 0; })) return false;
    --handed;
    return true;
}

void semaphore::post() {
    std::int32_t old = m_count.load(std::memory_order_relaxed);
    do {
        if (old == kMaxCount) return;
    } while (!m_count.compare_exchange_weak(old, old + 1, std::memory_order_release, std::memory_order_relaxed));
    if (old < 0) m_sleepers.signal();  // this count belongs to a sleeper
}

bool semaphore::tryWait() {
    std::int32_t old = m_count.load(std::memory_order_relaxed);
    while (old > 0) {
        if (m_count.compare_exchange_weak(old, old - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void semaphore::wait() {
    if (tryWait()) return;
    if (m_count.fetch_sub(1, std::memory_order_acquire) > 0) return;
    m_sleepers.wait();
}

bool semaphore::timedWait(double seconds) {
    if (tryWait()) return true;
    double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return false;  // negative and NaN: no wait
    if (ms > 1e15) ms = 1e15;       // far beyond any real wait, and representable
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(ms));
    if (m_count.fetch_sub(1, std::memory_order_acquire) > 0) return true;
    if (m_sleepers.waitUntil(deadline)) return true;
    // Timed out: withdraw as a sleeper, unless a post has already handed this
    // waiter its count, which then is taken at once.
    std::int32_t old = m_count.load(std::memory_order_relaxed);
    while (old < 0) {
        if (m_count.compare_exchange_weak(old, old + 1, std::memory_order_relaxed)) return false;
    }
    m_sleepers.wait();
    return true;
}

}  // namespace ko
