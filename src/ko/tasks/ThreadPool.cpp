/*
 * Runs tasks on a fixed set of worker threads that sleep on m_wake and pop PoolTask records from
 * m_queue. Each task is counted up in the pool's own group and, if given, in the caller's group
 * before it is queued, and complete counts both down and recycles the memory. Records come from a
 * spare stack of freed records, or otherwise from the block pool. In capture mode, the first
 * exception a worker hits ends that worker and is stored; post, postCallback, waitAll, isIdle and
 * runOne rethrow it from then on. m_stop plus one wake per worker shuts the workers down.
 */
#include "ko/tasks/ThreadPool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ko/Log.h"
#include "ko/TaskQueueManager.h"

namespace ko {

namespace {
constexpr const char* kCategory = "VIDADIDADURU";
}  // namespace

ThreadPool::ThreadPool(TaskQueueManager* owner, std::uint32_t threadCount, thread::Priority priority,
                       const char* name, const thread::ThreadInfo* infos, bool captureExceptions)
    : m_name(name ? name : ""),
      m_owner(owner),
      m_group(SharedGroupBarrier::create("ThreadPool")),
      // A pool without workers would leave every task pending for ever.
      m_threadCount(std::max<std::uint32_t>(threadCount, 1)) {
    try {
        m_workers.reserve(m_threadCount);
        // Each worker is added to m_workers before its thread starts, so if a later step throws,
        // stopWorkers still finds and deletes it.
        for (std::uint32_t i = 0; i < m_threadCount; ++i) {
            auto* worker = new Worker;
            m_workers.push_back(worker);
            worker->name = m_name + "-" + ko::string(std::to_string(i));
            worker->capture = captureExceptions;
            thread::ThreadInfo info;
            // When infos is given it is read for every index from 0 to m_threadCount - 1, and its
            // priority replaces the priority argument.
            if (infos) info = infos[i];
            else info.priority = priority;
            worker->osThread.start([this, worker] { workerLoop(*worker); }, info, worker->name.c_str());
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
}

ThreadPool::~ThreadPool() {
    // Every task already posted runs first. Workers that ended on a captured
    // exception may be gone; the drain below covers what they left.
    if (!m_exception.captured.load(std::memory_order_acquire)) m_group->wait();
    stopWorkers();
    // Anything still queued (posted while the workers stopped) runs here, so
    // no group waits for ever.
    while (PoolTask* task = m_queue.pop()) {
        runLogged(*task);
        complete(task);
    }
}

void ThreadPool::stopWorkers() noexcept {
    m_stop.store(true, std::memory_order_release);
    // One wake per worker lets each worker drain the queue, see m_stop and return.
    for (std::size_t i = 0; i < m_workers.size(); ++i) m_wake.post();
    for (Worker* worker : m_workers) {
        try {
            worker->osThread.join();
        } catch (const std::exception& e) {
            ko::log(kCategory, LOG_ERROR, "%s", e.what());
        }
        delete worker;
    }
    m_workers.clear();
}

void ThreadPool::release() noexcept {
    if (m_owner) m_owner->forgetQueue(this);
    delete this;
}

void ThreadPool::rethrowWorkerException() {
    if (!m_exception.captured.load(std::memory_order_acquire)) return;
    // The exception is copied under the lock and rethrown outside it. captured is never cleared
    // here, so every later checking call rethrows it again.
    std::exception_ptr stored;
    ko::string worker;
    {
        std::lock_guard<std::mutex> guard(m_exception.lock);
        stored = m_exception.exception;
        worker = m_exception.workerName;
    }
    if (!stored) return;
    ko::log(kCategory, LOG_ERROR, "thread pool: worker thread '%s' has thrown an exception", worker.c_str());
    std::rethrow_exception(stored);
}

void ThreadPool::waitAll() {
    rethrowWorkerException();
    m_group->wait();
}

PoolTask* ThreadPool::makeTask(SharedGroupPtr&& group, const char* name) {
    void* memory = nullptr;
    {
        // Poppers hold m_spareLock so only one reads head->next at a time, while freeTask pushes
        // with the compare-exchange alone.
        std::lock_guard<std::mutex> guard(m_spareLock);
        Spare* head = m_spare.load(std::memory_order_acquire);
        while (head && !m_spare.compare_exchange_weak(head, head->next, std::memory_order_acquire,
                                                      std::memory_order_acquire)) {
        }
        memory = head;
    }
    // An empty spare stack means a fresh block is taken from m_taskPool.
    if (!memory) memory = m_taskPool.allocate();
    auto* task = new (memory) PoolTask;
    task->poolGroup = m_group;
    task->callerGroup = std::move(group);
    task->nameLength = detail::copyTaskName(task->name, PoolTask::kMaxName, name);
    return task;
}

void ThreadPool::enqueue(PoolTask* task) {
    // Groups are counted up before the push, so a worker that finishes the task at once cannot
    // count down first.
    if (task->callerGroup) task->callerGroup->countUp();
    m_group->countUp();
    m_queue.push(task);
    // Each task adds one wake.
    m_wake.post();
}

void ThreadPool::post(std::function<void()> body, SharedGroupPtr group, const char* name) {
    rethrowWorkerException();
    PoolTask* task = makeTask(std::move(group), name);
    task->body = std::move(body);
    enqueue(task);
}

void ThreadPool::postCallback(TaskCallback callback, std::uintptr_t userData, SharedGroupPtr group,
                              const char* name) {
    rethrowWorkerException();
    PoolTask* task = makeTask(std::move(group), name);
    task->callback = callback;
    task->userData = userData;
    enqueue(task);
}

namespace {
void runTask(PoolTask& task) {
    // A callback takes precedence over a body; a task with neither throws bad_function_call, which
    // the caller logs, captures or propagates.
    if (task.callback) task.callback(task.userData);
    else if (task.body) task.body();
    else throw std::bad_function_call();
}
}  // namespace

void ThreadPool::runLogged(PoolTask& task) noexcept {
    try {
        runTask(task);
    } catch (const std::exception& e) {
        ko::log(kCategory, LOG_ERROR, "Unhandled exception in %s: %s", task.name, e.what());
    } catch (...) {
        ko::log(kCategory, LOG_ERROR, "Unhandled exception in %s", task.name);
    }
}

void ThreadPool::complete(PoolTask* task) noexcept {
    // What the body captured is gone before anyone waiting on the task resumes.
    task->body = nullptr;
    if (task->callerGroup) task->callerGroup->countDown();
    // The pool group is counted down last for each task, so waitAll and isIdle see it as pending
    // until its caller group has been counted down.
    task->poolGroup->countDown();
    freeTask(task);
}

void ThreadPool::freeTask(PoolTask* task) noexcept {
    task->~PoolTask();
    // The memory stays with the pool's block pool, which frees it at the end.
    auto* spare = new (static_cast<void*>(task)) Spare{m_spare.load(std::memory_order_relaxed)};
    while (!m_spare.compare_exchange_weak(spare->next, spare, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

void ThreadPool::workerLoop(Worker& worker) {
    for (;;) {
        // A wake may find the queue already emptied by other workers; the worker then just checks
        // m_stop and waits again.
        m_wake.wait();
        while (PoolTask* task = m_queue.pop()) {
            if (!worker.capture) {
                runLogged(*task);
                complete(task);
                continue;
            }
            try {
                runTask(*task);
            } catch (...) {
                // Capture mode: the exception ends this worker and is handed
                // to the pool's later callers; the task still counts as done.
                std::exception_ptr error = std::current_exception();
                // The exception is rethrown inside a nested try only to choose the log message by
                // its type.
                try {
                    throw;
                } catch (const std::exception& e) {
                    ko::log(kCategory, LOG_ERROR, "std exception: %s", e.what());
                } catch (...) {
                    ko::log(kCategory, LOG_ERROR, "unknown exception");
                }
                {
                    std::lock_guard<std::mutex> guard(m_exception.lock);
                    // Only the first captured exception is kept; later ones are only logged.
                    if (!m_exception.exception) {
                        m_exception.workerName = worker.name;
                        m_exception.exception = error;
                        m_exception.captured.store(true, std::memory_order_release);
                    }
                }
                complete(task);
                // Only this worker ends; the others go on draining the queue.
                return;
            }
            complete(task);
        }
        if (m_stop.load(std::memory_order_acquire)) return;
    }
}

void ThreadPool::getThreadIds(std::uint64_t* out) const {
    // out must hold m_threadCount entries; fewer are written if fewer workers exist.
    for (std::uint32_t i = 0; i < m_threadCount && i < m_workers.size(); ++i) out[i] = m_workers[i]->osThread.id();
}

bool ThreadPool::isIdle() {
    rethrowWorkerException();
    // pending counts tasks posted and not yet completed, including ones that are running.
    return m_group->pending() == 0;
}

bool ThreadPool::runOne() {
    rethrowWorkerException();
    PoolTask* task = m_queue.pop();
    // The task runs on the calling thread, and its exception reaches the caller after the task has
    // been completed.
    if (!task) return false;
    try {
        runTask(*task);
    } catch (...) {
        complete(task);
        throw;
    }
    complete(task);
    return true;
}

}  // namespace ko
