#pragma once
// Task groups: a group counts the tasks posted with it that have not finished
// yet, and lets threads wait until none is pending. The poster creates a group,
// posts any number of tasks with it, waits and drops it; every posted task
// holds a reference until it has been counted down, so a group outlives its
// pending tasks even when its creator drops it early.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ko/Shared.h"

namespace ko {

class SharedGroupBarrier;

// Ends a group on its last reference and returns its memory to the group pool.
struct SharedGroupBarrierDeleter {
    void operator()(SharedGroupBarrier* group) const noexcept;
};

using SharedGroupPtr = Ptr<SharedGroupBarrier, SharedGroupBarrierDeleter>;

class SharedGroupBarrier {
public:
    // A new group with nothing pending. The name is not used. Throws
    // std::bad_alloc when no memory is left for it.
    static SharedGroupPtr create(const char* name = nullptr);

    SharedGroupBarrier(const SharedGroupBarrier&) = delete;
    SharedGroupBarrier& operator=(const SharedGroupBarrier&) = delete;

    // One more pending task.
    void countUp() noexcept { m_pending.fetch_add(1, std::memory_order_relaxed); }
    // One task finished; reaching zero wakes every waiter.
    void countDown() noexcept;
    // Returns once nothing is pending (at once when nothing is).
    void wait();

    std::int32_t pending() const noexcept { return m_pending.load(std::memory_order_acquire); }

    void addRef() const noexcept { m_refs.addRef(); }
    std::uint32_t decRef() const noexcept { return m_refs.decRef(); }
    std::uint32_t refCount() const noexcept { return m_refs.refCount(); }

private:
    friend struct SharedGroupBarrierDeleter;
    SharedGroupBarrier() = default;
    ~SharedGroupBarrier();

    SharedLite m_refs;
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::atomic<std::int32_t> m_pending{0};
};

}  // namespace ko
