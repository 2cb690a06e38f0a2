/*
 * Keeps a mutex-guarded intrusive list of MainTask records placed in memory from the core's task
 * pool. post builds a record and links it at the tail, and run pops records in order on the
 * draining thread, running each one and then ending it. end clears the body, counts the record
 * down in its group and returns its memory. m_pending counts tasks that are posted and not yet
 * ended, and m_queued counts records still linked.
 */
#include "ko/tasks/SyncTaskQueue.h"

#include <cstring>
#include <new>

#include "ko/CoreStatics.h"
#include "ko/Log.h"
#include "ko/Time.h"

namespace ko {

namespace {
constexpr const char* kCategory = "VIDADIDADURU";
// Tasks that take longer than this many seconds (4 ms) are logged as warnings.
constexpr double kLongTask = 0.004;
}  // namespace

SyncTaskQueue::~SyncTaskQueue() {
    MainTask* task = pop();
    if (!task) return;
    ko::log(kCategory, LOG_WARNING, "ko::SyncTaskQueue is destructed with pending tasks on board");
    // Leftover tasks are ended without running so their groups still reach zero.
    for (; task; task = pop()) {
        end(task);
        m_pending.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void SyncTaskQueue::post(std::function<void()> body, SharedGroupPtr group, const char* name) {
    auto* task = new (core::mainTaskPool().allocate()) MainTask;
    task->group = std::move(group);
    task->body = std::move(body);
    task->nameLength = detail::copyTaskName(task->name, MainTask::kMaxName, name);
    // Both counts rise before the record is linked, so a drainer that pops it at once never
    // decrements below zero.
    m_pending.fetch_add(1, std::memory_order_acq_rel);
    if (task->group) task->group->countUp();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_tail) m_tail->link = task;
        else m_head = task;
        m_tail = task;
    }
    m_queued.fetch_add(1, std::memory_order_acq_rel);
}

MainTask* SyncTaskQueue::pop() noexcept {
    std::lock_guard<std::mutex> guard(m_lock);
    MainTask* task = m_head;
    if (!task) return nullptr;
    m_head = task->link;
    if (!m_head) m_tail = nullptr;
    m_queued.fetch_sub(1, std::memory_order_acq_rel);
    return task;
}

void SyncTaskQueue::end(MainTask* task) noexcept {
    task->body = nullptr;
    if (task->group) task->group->countDown();
    task->~MainTask();
    core::mainTaskPool().free(task);
}

double SyncTaskQueue::run(double budget) {
    MainTask* task = pop();
    if (!task) return 0.0;
    const double start = ko::getTime();
    while (task) {
        const double t0 = ko::getTime();
        try {
            // A callback takes precedence over a body; a record with neither throws
            // bad_function_call.
            if (task->callback) task->callback(task->userData);
            else if (task->body) task->body();
            else throw std::bad_function_call();
        } catch (...) {
            end(task);
            m_pending.fetch_sub(1, std::memory_order_acq_rel);
            throw;
        }
        char name[MainTask::kMaxName + 1];
        // The name is copied out before end destroys the record, so the warning can still print
        // it.
        std::memcpy(name, task->name, task->nameLength + 1);
        end(task);
        m_pending.fetch_sub(1, std::memory_order_acq_rel);
        const double t1 = ko::getTime();
        if (t1 - t0 > kLongTask)
            ko::log(kCategory, LOG_WARNING, "too long synchronous task '%s', duration: %fms", name, (t1 - t0) * 1000.0);
        // The budget is checked only after a task finishes, so at least one task always runs; a
        // budget of 0 runs exactly one task.
        if (t1 - start > budget) return t1 - start;
        task = pop();
    }
    return ko::getTime() - start;
}

}  // namespace ko
