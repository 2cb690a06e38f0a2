#pragma once
// The queue between a thread pool's posters and its workers: many producers,
// many consumers, first in first out.

#include <boost/lockfree/queue.hpp>

#include <mutex>
#include <new>

namespace ko {

struct PoolTask;

// Lock-free queue of task pointers (boost's Michael-Scott queue with tagged
// pointers). Nodes for 4096 waiting tasks are made up front; more are
// allocated when more wait, and are then reused.
class LockFreePoolTaskQueue {
public:
    LockFreePoolTaskQueue() : m_queue(4096) {}
    void push(PoolTask* task) {
        if (!m_queue.push(task)) throw std::bad_alloc();
    }
    PoolTask* pop() noexcept {
        PoolTask* task = nullptr;
        return m_queue.pop(task) ? task : nullptr;
    }

private:
    boost::lockfree::queue<PoolTask*> m_queue;
};

// Intrusive FIFO through the tasks' own links under a mutex: never allocates.
template <class Task>
class MutexPoolTaskQueueOf {
public:
    void push(Task* task) noexcept {
        task->link = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_tail) m_tail->link = task;
        else m_head = task;
        m_tail = task;
    }
    Task* pop() noexcept {
        std::lock_guard<std::mutex> guard(m_lock);
        Task* task = m_head;
        if (task) {
            m_head = task->link;
            if (!m_head) m_tail = nullptr;
        }
        return task;
    }

private:
    std::mutex m_lock;
    Task* m_head = nullptr;
    Task* m_tail = nullptr;
};

#ifdef KO_POOL_QUEUE_MUTEX
using PoolTaskQueue = MutexPoolTaskQueueOf<PoolTask>;
#else
using PoolTaskQueue = LockFreePoolTaskQueue;
#endif

}  // namespace ko
