#include "ko/SharedGroupBarrier.h"

#include <new>

#include "ko/CoreStatics.h"

namespace ko {

SharedGroupPtr SharedGroupBarrier::create(const char* /*name*/) {
    void* memory = core::groupPool().allocate();
    return SharedGroupPtr(new (memory) SharedGroupBarrier());
}

void SharedGroupBarrier::countDown() noexcept {
    if (m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // A waiter tests the count under the lock, so taking it here means every
    // waiter either saw zero or is already waiting and gets this signal.
    std::lock_guard<std::mutex> guard(m_lock);
    m_cond.notify_all();
}

void SharedGroupBarrier::wait() {
    if (m_pending.load(std::memory_order_acquire) == 0) return;
    std::unique_lock<std::mutex> guard(m_lock);
    m_cond.wait(guard, [this] { return m_pending.load(std::memory_order_acquire) == 0; });
}

SharedGroupBarrier::~SharedGroupBarrier() {
    // The last reference normally goes after the last count-down; wait for a
    // straggler that counted up without holding a reference.
    wait();
}

void SharedGroupBarrierDeleter::operator()(SharedGroupBarrier* group) const noexcept {
    group->~SharedGroupBarrier();
    core::groupPool().free(group);
}

}  // namespace ko
