#pragma once
// Counting semaphore (a mutex and a condition variable; timed waits run on
// the steady clock, so changes of the wall clock do not shorten or stretch them).

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ko {

class semaphore {
public:
    static constexpr std::int32_t kMaxCount = 0x7fffffff;

    explicit semaphore(std::int32_t initialCount = 0);
    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;

    // Adds one count (a count at the maximum stays there) and wakes one waiter.
    void post();
    // Takes one count, waiting as long as it takes.
    void wait();
    // Takes one count when there is one; never waits.
    bool tryWait();
    // Takes one count, waiting at most the given seconds (whole milliseconds,
    // truncated). False when the time ran out.
    bool timedWait(double seconds);
    // Nothing to release here; kept for the owners' shutdown sequences.
    void close() {}

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::int32_t m_count;
    std::int32_t m_waiters = 0;
};

}  // namespace ko
