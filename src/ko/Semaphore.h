#pragma once
// Counting semaphore. The count lives in an atomic, so posting and taking
// while nobody has to sleep never locks or enters the kernel; a thread that
// has to sleep does so on a mutex and a condition variable, and timed waits
// run on the steady clock (changes of the wall clock neither shorten nor
// stretch them).

#include <atomic>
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
    // Where threads sleep: counts handed from post() to sleeping waiters.
    struct Sleepers {
        std::mutex lock;
        std::condition_variable cond;
        std::int32_t handed = 0;
        void signal();
        void wait();
        bool waitUntil(std::chrono::steady_clock::time_point deadline);
    };

    // Available counts when positive; minus the number of sleeping (or about
    // to sleep) waiters when negative.
    std::atomic<std::int32_t> m_count;
    Sleepers m_sleepers;
};

}  // namespace ko
