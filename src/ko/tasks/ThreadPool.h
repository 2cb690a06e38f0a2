#pragma once
// The core's thread pool: a fixed set of worker threads that take named tasks
// from one queue and run them. Each task is counted in the caller's group and
// in the pool's own group, so both a caller and the pool can wait for it.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "ko/Allocator.h"
#include "ko/BlockPool.h"
#include "ko/Semaphore.h"
#include "ko/Thread.h"
#include "ko/tasks/IntrusiveTaskQueue.h"
#include "ko/tasks/TaskQueue.h"

namespace ko {

class TaskQueueManager;

// One queued task.
struct PoolTask {
    static constexpr std::size_t kMaxName = 63;

    PoolTask* link = nullptr;  // the queue's link while queued
    SharedGroupPtr poolGroup;
    SharedGroupPtr callerGroup;
    std::function<void()> body;  // empty for a callback task
    TaskCallback callback = nullptr;
    std::uintptr_t userData = 0;
    std::uint64_t nameLength = 0;
    char name[kMaxName + 1] = {};
};

class ThreadPool final : public TaskQueue {
public:
    // Starts threadCount workers named "<name>-<index>". Each worker is
    // started with infos[index] when infos is given, else with priority.
    // With captureExceptions a task's exception ends its worker and is
    // rethrown to later callers; without it the exception is logged and the
    // task counts as done. Throws when a worker cannot be started (the
    // workers already started are stopped first).
    ThreadPool(TaskQueueManager* owner, std::uint32_t threadCount, thread::Priority priority, const char* name,
               const thread::ThreadInfo* infos, bool captureExceptions);
    // Runs every task already posted, then stops and joins the workers.
    ~ThreadPool() override;

    void release() noexcept override;
    const char* getName() const noexcept override { return m_name.c_str(); }
    void waitAll() override;
    void post(std::function<void()> body, SharedGroupPtr group, const char* name) override;
    void postCallback(TaskCallback callback, std::uintptr_t userData, SharedGroupPtr group,
                      const char* name) override;
    std::uint32_t getThreadCount() const noexcept override { return m_threadCount; }
    void getThreadIds(std::uint64_t* out) const override;
    bool isIdle() override;
    bool runOne() override;
    void rethrowWorkerException() override;

    // The manager forgets its pools when it is destroyed first.
    void detachOwner() noexcept { m_owner = nullptr; }

private:
    struct ExceptionRecord {
        std::mutex lock;
        std::atomic<bool> captured{false};
        ko::string workerName;
        std::exception_ptr exception;
    };

    struct Worker {
        ko::string name;
        bool capture = false;
        ko::thread osThread;
    };

    PoolTask* makeTask(SharedGroupPtr&& group, const char* name);
    void freeTask(PoolTask* task) noexcept;
    void enqueue(PoolTask* task);
    void workerLoop(Worker& worker);
    // Runs a task; exceptions are logged and dropped.
    static void runLogged(PoolTask& task) noexcept;
    // Counts a finished task down and gives its record back.
    void complete(PoolTask* task) noexcept;
    void stopWorkers() noexcept;

    IntrusiveTaskQueue<PoolTask> m_queue;
    semaphore m_wake{1};
    std::atomic<bool> m_stop{false};
    ko::string m_name;
    ExceptionRecord m_exception;
    TaskQueueManager* m_owner;
    BlockPoolOf<PoolTask> m_taskPool{1024, "ThreadPool"};
    // Finished records kept for the next posts, so that workers giving
    // records back never wait for posters taking them: workers push without
    // a lock; posters pop one at a time under m_spareLock (which also rules
    // out the reuse problem of lock-free stacks).
    struct Spare {
        Spare* next;
    };
    std::atomic<Spare*> m_spare{nullptr};
    std::mutex m_spareLock;
    SharedGroupPtr m_group;
    std::uint32_t m_threadCount = 0;
    ko::vector<Worker*> m_workers;
};

}  // namespace ko
