#include "ko/Semaphore.h"

#include <chrono>
#include <stdexcept>

namespace ko {

semaphore::semaphore(std::int32_t initialCount) : m_count(initialCount) {
    if (initialCount < 0) throw std::runtime_error("failed to create semaphore");
}

void semaphore::post() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_count == kMaxCount) return;
    ++m_count;
    if (m_waiters > 0) m_cond.notify_one();
}

void semaphore::wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_waiters;
    m_cond.wait(guard, [this] { return m_count > 0; });
    --m_waiters;
    --m_count;
}

bool semaphore::tryWait() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_count == 0) return false;
    --m_count;
    return true;
}

bool semaphore::timedWait(double seconds) {
    double ms = seconds * 1000.0;
    if (!(ms > 0.0)) ms = 0.0;  // negative and NaN: no wait
    if (ms > 1e15) ms = 1e15;   // far beyond any real wait, and representable
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(ms));
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_waiters;
    const bool got = m_cond.wait_until(guard, deadline, [this] { return m_count > 0; });
    --m_waiters;
    if (!got) return false;
    --m_count;
    return true;
}

}  // namespace ko
