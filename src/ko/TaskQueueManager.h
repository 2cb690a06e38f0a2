#pragma once
// The task-queue manager: the process-wide owner of the core's shared task
// queues (three pool slots by priority: normal, below normal, low), two
// synchronous queues drained by whoever calls them, and a timer thread. It is
// created and destroyed explicitly; free functions post named tasks with their
// task group to its slots.
//
// Posting while no manager exists runs the task at once on the calling thread
// (its exception logged the same way a worker logs it), so callers get the
// same results with or without the task system.

#include <atomic>
#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "ko/CriticalSection.h"
#include "ko/SharedGroupBarrier.h"
#include "ko/Thread.h"
#include "ko/tasks/SyncTaskQueue.h"
#include "ko/tasks/TaskQueue.h"
#include "ko/tasks/Timer.h"

namespace ko {

class TaskQueueManager final : private Timer::Targets {
public:
    enum Configuration : std::int32_t { BOOT = 0, GAME = 1 };

    // Makes and installs the manager unless one is installed. Passes on the
    // exceptions of a thread or semaphore that cannot be made.
    static void createInstance();
    // Uninstalls and destroys the installed manager, if any: every task
    // already posted to its pools runs first.
    static void destroyInstance();
    // The installed manager, or null.
    static TaskQueueManager* instance() noexcept { return s_instance.load(std::memory_order_acquire); }

    // Pool mode of the process: 2 makes the next manager build the game pools.
    static void setPoolMode(std::int32_t mode) noexcept { s_poolMode.store(mode, std::memory_order_relaxed); }

    // In a forked child: drop (and leak) the inherited manager, whose threads
    // did not survive the fork.
    static void forgetAfterFork() noexcept;

    TaskQueueManager(const TaskQueueManager&) = delete;
    TaskQueueManager& operator=(const TaskQueueManager&) = delete;

    Configuration configuration() const noexcept { return m_configuration; }
    const TaskQueuePtr& norm() const noexcept { return m_norm; }
    const TaskQueuePtr& belowNormal() const noexcept { return m_belowNormal; }
    const TaskQueuePtr& low() const noexcept { return m_low; }
    SyncTaskQueue& syncA() noexcept { return m_syncA; }
    SyncTaskQueue& syncB() noexcept { return m_syncB; }
    Timer& timer() noexcept { return m_timer; }

    // Game pool sizes (normal, below normal, low) for this process.
    std::int32_t gameNormalSize() const noexcept { return m_gameNormal; }
    std::int32_t gameBelowNormalSize() const noexcept { return m_gameBelowNormal; }
    std::int32_t gameLowSize() const noexcept { return m_gameLow; }

    // A registered queue that ends takes itself out of the registry.
    void forgetQueue(TaskQueue* queue) noexcept;

    // createTaskQueue of the installed manager (see below).
    static TaskQueuePtr createTaskQueue(const char* name, unsigned threadCount, thread::Priority priority,
                                        const thread::ThreadInfo* infos, bool captureExceptions);

private:
    TaskQueueManager();
    ~TaskQueueManager();

    void makeBootPool();
    void makeGamePools();

    void postTimerRun(std::int32_t target, std::function<void()> run) override;
    void drainTimerTarget(std::int32_t target) override;

    static std::atomic<TaskQueueManager*> s_instance;
    static std::atomic<std::int32_t> s_poolMode;

    ko::vector<TaskQueue*> m_registry;
    CriticalSection m_lock;
    Configuration m_configuration = BOOT;
    std::int32_t m_gameLow = 1;
    std::int32_t m_gameBelowNormal = 1;
    std::int32_t m_gameNormal = 1;
    SyncTaskQueue m_syncA;
    SyncTaskQueue m_syncB;
    Timer m_timer;
    TaskQueuePtr m_norm;
    TaskQueuePtr m_belowNormal;
    TaskQueuePtr m_low;
};

// Posts a named task, counted in group (may be null), to a slot of the
// installed manager.
void postNorm(std::function<void()> body, SharedGroupPtr group, const char* name);
void postBelowNormal(std::function<void()> body, SharedGroupPtr group, const char* name);
void postLow(std::function<void()> body, SharedGroupPtr group, const char* name);
// Posts to synchronous queue A or B.
void postSyncA(std::function<void()> body, SharedGroupPtr group, const char* name);
void postSyncB(std::function<void()> body, SharedGroupPtr group, const char* name);
// Drains synchronous queue A or B on the calling thread for at most budget
// seconds; true when none of its tasks is pending afterwards.
bool runSyncA(double budget);
bool runSyncB(double budget);
// Adds a timer entry (TimerTarget, callback returning false to end, interval
// in seconds); returns its key, 0 when no manager is installed.
std::uint64_t addTimer(std::int32_t target, std::function<bool()> callback, double interval);
// Removes a timer entry by key.
void removeTimer(std::uint64_t key);

}  // namespace ko

// A thread pool: while a manager is installed, the registered queue of that
// name if there is one, else a new pool registered with the manager; without
// a manager, a new unregistered pool. A null name counts as empty.
ko::TaskQueuePtr createTaskQueue(const char* name, unsigned threadCount, ko::thread::Priority priority,
                                 const ko::thread::ThreadInfo* infos, bool captureExceptions);
