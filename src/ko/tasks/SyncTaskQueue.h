#pragma once
// Synchronous task queues: tasks posted from any thread, run only by the
// thread that drains the queue, within the time budget that thread gives.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "ko/SharedGroupBarrier.h"
#include "ko/tasks/MainTask.h"

namespace ko {

class SyncTaskQueue {
public:
    SyncTaskQueue() = default;
    SyncTaskQueue(const SyncTaskQueue&) = delete;
    SyncTaskQueue& operator=(const SyncTaskQueue&) = delete;
    // Tasks still queued are not run: each is ended and counted down in its
    // group (with one warning), so nobody waits for them for ever.
    ~SyncTaskQueue();

    // Queues a task; any thread.
    void post(std::function<void()> body, SharedGroupPtr group, const char* name);
    // Runs queued tasks in posting order on the calling thread until the queue
    // is empty or more than budget seconds have passed; returns the seconds
    // spent. A task's exception reaches the caller after the task has been
    // ended and counted down. One drainer at a time.
    double run(double budget);

    // Tasks posted and not yet run.
    std::int32_t pending() const noexcept { return m_pending.load(std::memory_order_acquire); }
    // Records in the list.
    std::int64_t queued() const noexcept { return m_queued.load(std::memory_order_acquire); }

private:
    MainTask* pop() noexcept;
    void end(MainTask* task) noexcept;

    std::atomic<std::int32_t> m_pending{0};
    std::mutex m_lock;  // guards the list
    MainTask* m_head = nullptr;
    MainTask* m_tail = nullptr;
    std::atomic<std::int64_t> m_queued{0};
};

}  // namespace ko
