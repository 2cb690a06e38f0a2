#pragma once
// The core's critical section: a recursive lock (a thread that holds it may
// take it again, as the class registry does while constructing objects).

#include <mutex>

namespace ko {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() { m_lock.lock(); }
    void leave() { m_lock.unlock(); }
    bool tryEnter() { return m_lock.try_lock(); }

    // Lockable, for std::lock_guard and std::condition_variable_any.
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }
    bool try_lock() { return m_lock.try_lock(); }

private:
    std::recursive_mutex m_lock;
};

// Holds a critical section for the rest of the scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(section) { m_section.enter(); }
    ~CriticalSectionGuard() { m_section.leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_section;
};

}  // namespace ko
