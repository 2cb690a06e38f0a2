#pragma once
// The queue between a thread pool's posters and its workers: many producers,
// many consumers, first in first out. An intrusive list through the tasks' own
// links under a mutex: it never allocates, so posting cannot fail here, and
// its critical sections are a handful of instructions. (Measured against a
// lock-free queue in bench/bench_thread_pool.cpp.)

#include <mutex>

namespace ko {

template <class Task>
class IntrusiveTaskQueue {
public:
    void push(Task* task) noexcept {
        task->link = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_tail) m_tail->link = task;
        else m_head = task;
        m_tail = task;
    }
    // The oldest task, or null when the queue is empty.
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

}  // namespace ko
