#pragma once
// The core's own threads. Every thread started through ko::thread carries a
// name (its description, shown in log lines; the OS name is a shortened copy),
// a priority and optionally a processor affinity, all applied by the thread
// itself before its body runs, and reports its start to the debugger output.

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "ko/Allocator.h"

namespace ko {

class thread {
public:
    enum Priority : int {
        IDLE = 0,
        BELOW_NORMAL = 1,
        NORMAL = 2,
        ABOVE_NORMAL = 3,
        TIME_CRITICAL = 4,
    };

    struct ThreadInfo {
        Priority priority = NORMAL;
        std::int32_t memoryPriority = 5;   // 0..5; no Linux counterpart
        std::int32_t powerThrottling = 2;  // 0 never, 1 always, 2 system; no Linux counterpart
        std::uint64_t affinityMask = 0;    // 0: none
        std::int8_t idealCore = -1;        // -1: none; no Linux counterpart
    };

    thread() noexcept = default;
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;
    thread(thread&& o) noexcept;
    thread& operator=(thread&& o);
    // Joins the thread.
    ~thread();

    // Starts a thread running body. A thread this object still holds is
    // joined first. A null name counts as empty; the thread sees at most its
    // first 127 bytes. Throws std::system_error when no thread can be made.
    void start(std::function<void()> body, const ThreadInfo& info, const char* name);
    void start(std::function<void()> body, Priority priority, std::uint64_t affinityMask, const char* name);
    void start(std::function<void()> body, std::uint64_t affinityMask, const char* name);

    // Waits for the thread; nothing when there is none. Throws
    // std::system_error when the wait fails (the thread is left running).
    void join();
    bool joinable() const noexcept { return m_started; }

    // OS id of the thread (0 when there is none). Waits, if need be, until
    // the new thread has applied its name, priority and affinity.
    std::uint64_t id() const;
    const ThreadInfo& info() const noexcept { return m_info; }
    const ko::string& name() const noexcept { return m_name; }

    // Logical processors of the machine.
    static std::uint32_t getCpuCount();
    // Processors available to the process (at least 1).
    static std::uint32_t getProcessThreadCount();
    // OS id of the calling thread.
    static std::uint64_t currentThreadId();
    // Sleeps about one millisecond.
    static void shortSleep();


    struct StartRecord;

private:
    pthread_t m_handle{};
    bool m_started = false;
    std::shared_ptr<StartRecord> m_record;  // shared with the running thread
    ThreadInfo m_info;
    ko::string m_name;
};

}  // namespace ko
