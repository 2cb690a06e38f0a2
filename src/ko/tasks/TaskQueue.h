#pragma once
// The abstract task queue: named tasks posted with an optional task group.

#include <cstdint>
#include <cstring>
#include <functional>

#include "ko/Shared.h"
#include "ko/SharedGroupBarrier.h"

namespace ko {

// A plain task: a function of one pointer-sized value.
using TaskCallback = void (*)(std::uintptr_t userData);

class TaskQueue : public Shared {
public:
    // Called on the last reference (through TaskQueueDeleter): ends the queue.
    virtual void release() noexcept = 0;
    virtual const char* getName() const noexcept = 0;
    // Blocks until no task posted to the queue is pending.
    virtual void waitAll() = 0;
    // Queues a task made of a function object, counted in group (may be null).
    virtual void post(std::function<void()> body, SharedGroupPtr group, const char* name) = 0;
    // Queues a task made of a plain callback and its value.
    virtual void postCallback(TaskCallback callback, std::uintptr_t userData, SharedGroupPtr group,
                              const char* name) = 0;
    virtual std::uint32_t getThreadCount() const noexcept = 0;
    // Writes each worker's OS thread id, in worker order.
    virtual void getThreadIds(std::uint64_t* out) const = 0;
    // Whether no posted task is pending, without waiting.
    virtual bool isIdle() = 0;
    // Runs one queued task on the calling thread; false when none was queued.
    virtual bool runOne() = 0;
    // Rethrows a captured worker exception, if any.
    virtual void rethrowWorkerException() = 0;
};

using TaskQueuePtr = Ptr<TaskQueue, TaskQueueDeleter>;

namespace detail {
// Copies at most max bytes of a task name (null counts as empty) and a NUL
// into out; returns the length copied.
inline std::uint64_t copyTaskName(char* out, std::size_t max, const char* name) noexcept {
    const std::size_t n = name ? strnlen(name, max) : 0;
    std::memcpy(out, name ? name : "", n);
    out[n] = '\0';
    return n;
}
}  // namespace detail

}  // namespace ko
