/*
 * Keeps one process-wide manager behind an atomic pointer and routes work to it. The free post
 * functions look up the installed manager and reach one of its pool slots or synchronous queues
 * through a member-function pointer; with no manager they run the task on the calling thread. The
 * constructor sizes the game pools from the process's processor count, then builds either one
 * shared boot pool or three game pools depending on the pool mode. Named queues made through
 * createTaskQueue are kept in a registry under the manager's lock; ending pools leave it through
 * forgetQueue, and the destructor detaches the rest. The timer calls back through postTimerRun and
 * drainTimerTarget.
 */
#include "ko/TaskQueueManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "ko/Log.h"
#include "ko/tasks/ThreadPool.h"

namespace ko {

namespace {

constexpr const char* kCategory = "VIDADIDADURU";
constexpr const char* kTimerTaskName = "VIDADIDADURU";
constexpr const char* kBootPoolName = "GlobalThreadPoolBelowNormal";

// A manager inherited through fork: kept reachable, never destroyed (its
// threads do not exist in the child).
TaskQueueManager* volatile g_forgottenManager = nullptr;

// Without a manager a task runs on the calling thread, logged and counted as a
// pool worker would.
void runHere(std::function<void()>& body, SharedGroupPtr& group, const char* name) {
    // At most PoolTask::kMaxName bytes of the name are kept, in a buffer one byte larger for the
    // terminator, and the copy is made before the body runs.
    char shortName[PoolTask::kMaxName + 1];
    detail::copyTaskName(shortName, PoolTask::kMaxName, name);
    // A null group skips both counts. Because both handlers swallow the exception, the count that
    // goes up here always comes down again, even when the body throws.
    if (group) group->countUp();
    try {
        // An empty function is turned into std::bad_function_call so that it is logged through the
        // same handler as any other exception.
        if (!body) throw std::bad_function_call();
        body();
    } catch (const std::exception& e) {
        ko::log(kCategory, LOG_ERROR, "Unhandled exception in %s: %s", shortName, e.what());
    } catch (...) {
        ko::log(kCategory, LOG_ERROR, "Unhandled exception in %s", shortName);
    }
    // The body is destroyed before the group is counted down, so whatever it captured is released
    // before the group's count drops.
    body = nullptr;
    if (group) group->countDown();
}

// body and group are taken by reference so that either branch can consume the caller's copies:
// runHere runs them in place, while post moves them into the queue. A missing manager and an empty
// slot both fall back to runHere.
void postToSlot(const TaskQueuePtr& (TaskQueueManager::*slot)() const noexcept, std::function<void()>& body,
                SharedGroupPtr& group, const char* name) {
    TaskQueueManager* manager = TaskQueueManager::instance();
    TaskQueue* queue = manager ? (manager->*slot)().get() : nullptr;
    if (!queue) return runHere(body, group, name);
    queue->post(std::move(body), std::move(group), name);
}

// The synchronous queues are members rather than pointers, so only a missing manager sends the
// task to runHere.
void postToSync(SyncTaskQueue& (TaskQueueManager::*queue)() noexcept, std::function<void()>& body,
                SharedGroupPtr& group, const char* name) {
    TaskQueueManager* manager = TaskQueueManager::instance();
    if (!manager) return runHere(body, group, name);
    (manager->*queue)().post(std::move(body), std::move(group), name);
}

// With no manager this returns true without running anything, since posts made without a manager
// already ran inline and left nothing pending.
bool runSync(SyncTaskQueue& (TaskQueueManager::*queue)() noexcept, double budget) {
    TaskQueueManager* manager = TaskQueueManager::instance();
    if (!manager) return true;
    SyncTaskQueue& q = (manager->*queue)();
    q.run(budget);
    return q.pending() == 0;
}

}  // namespace

std::atomic<TaskQueueManager*> TaskQueueManager::s_instance{nullptr};
// The pool mode is read once, in the constructor, so setPoolMode only affects managers made
// afterwards.
std::atomic<std::int32_t> TaskQueueManager::s_poolMode{0};

void TaskQueueManager::createInstance() {
    if (instance()) return;
    // The manager is fully built, its pools included, before it is published with release order,
    // so a thread that finds it through the acquire load in instance() sees its slots set.
    auto* manager = new TaskQueueManager;
    s_instance.store(manager, std::memory_order_release);
}

// The exchange uninstalls the manager before deleting it, so instance() returns null while the
// destructor runs and posts made meanwhile run inline.
void TaskQueueManager::destroyInstance() { delete s_instance.exchange(nullptr, std::memory_order_acq_rel); }

void TaskQueueManager::forgetAfterFork() noexcept {
    // The inherited pointer is parked in the volatile global instead of being deleted, because its
    // destructor would stop and join threads the child does not have.
    if (TaskQueueManager* inherited = s_instance.exchange(nullptr, std::memory_order_relaxed))
        g_forgottenManager = inherited;
    Timer::restartNumbering();
}

TaskQueueManager::TaskQueueManager() : m_timer(*this) {
    const auto c = static_cast<std::int32_t>(thread::getProcessThreadCount());
    // Example with 12 processors: normal min(12,2)=2, below normal min(12,max(8,2))=8, low 2. With
    // 3 processors the sizes are 2, min(3,max(-1,2))=2 and 2. With 1 processor every size is 1.
    m_gameNormal = std::min(c, 2);
    m_gameBelowNormal = std::min(c, std::max(c - 4, 2));
    m_gameLow = std::min(c, 2);
    bool game;
    {
        CriticalSectionGuard guard(m_lock);
        // The manager is not published yet, so this read cannot race with another user of the
        // manager.
        game = s_poolMode.load(std::memory_order_relaxed) == 2;
    }
    if (game) makeGamePools();
    else makeBootPool();
}

void TaskQueueManager::makeBootPool() {
    m_configuration = BOOT;
    const std::uint32_t c = thread::getProcessThreadCount();
    // Not installed yet: the pool has no owner and is not registered.
    m_low = TaskQueuePtr(new ThreadPool(nullptr, c, thread::NORMAL, kBootPoolName, nullptr, false));
    m_belowNormal = m_low;
    m_norm = m_belowNormal;
    ko::log(kCategory, LOG_INFO, "%s", fmt::format("Created boot pool: n:{}", c).c_str());
}

void TaskQueueManager::makeGamePools() {
    m_configuration = GAME;
    // Each game pool gets its own size and priority (NORMAL, BELOW_NORMAL, IDLE). None of them has
    // the manager as owner or enters the registry that the destructor walks.
    m_norm = TaskQueuePtr(new ThreadPool(nullptr, m_gameNormal, thread::NORMAL, "GlobalThreadPoolNorm", nullptr, false));
    m_belowNormal = TaskQueuePtr(
        new ThreadPool(nullptr, m_gameBelowNormal, thread::BELOW_NORMAL, kBootPoolName, nullptr, false));
    m_low = TaskQueuePtr(new ThreadPool(nullptr, m_gameLow, thread::IDLE, "GlobalThreadPoolLow", nullptr, false));
    ko::log(kCategory, LOG_INFO, "%s",
            fmt::format("Created game pool: h:{} n:{} l:{}", m_gameNormal, m_gameBelowNormal, m_gameLow).c_str());
}

TaskQueueManager::~TaskQueueManager() {
    // The timer first, so that no run is posted to a slot being dropped.
    m_timer.stop();
    {
        CriticalSectionGuard guard(m_lock);
        // The slots are reset under m_lock, the same lock createTaskQueue holds while it searches
        // the registry.
        m_norm.reset();
        m_belowNormal.reset();
        m_low.reset();
        // Queues registered here may outlive the manager: they must not call back.
        for (TaskQueue* queue : m_registry) static_cast<ThreadPool*>(queue)->detachOwner();
        m_registry.clear();
    }
    // The synchronous queues (B, then A) and the lock end with the members.
}

// The search is linear; a queue that is not in the registry, for example one already removed, is
// ignored.
void TaskQueueManager::forgetQueue(TaskQueue* queue) noexcept {
    CriticalSectionGuard guard(m_lock);
    auto it = std::find(m_registry.begin(), m_registry.end(), queue);
    if (it != m_registry.end()) m_registry.erase(it);
}

TaskQueuePtr TaskQueueManager::createTaskQueue(const char* name, unsigned threadCount, thread::Priority priority,
                                               const thread::ThreadInfo* infos, bool captureExceptions) {
    if (!name) name = "";
    TaskQueueManager* manager = instance();
    // Without a manager the pool has no owner and is not registered, so each call makes a distinct
    // pool, even for the same name.
    if (!manager) return TaskQueuePtr(new ThreadPool(nullptr, threadCount, priority, name, infos, captureExceptions));
    CriticalSectionGuard guard(manager->m_lock);
    // Names are matched with strcmp. A later call with an already registered name returns that
    // pool, and its own threadCount, priority, infos and captureExceptions are ignored.
    for (TaskQueue* queue : manager->m_registry) {
        // A queue whose last reference is gone is ending and about to leave;
        // the reference is taken only while the count is not 0, so a thread
        // dropping the last one at this moment cannot end it under the caller.
        if (std::strcmp(queue->getName(), name) != 0 || !queue->tryAddRef()) continue;
        TaskQueuePtr found(queue);
        queue->decRef();  // found holds the reference taken above
        return found;
    }
    // Capacity is reserved before the pool is built, so the push_back below cannot throw. An
    // allocation failure therefore happens before a pool owned by the manager exists outside the
    // registry.
    manager->m_registry.reserve(manager->m_registry.size() + 1);
    auto* pool = new ThreadPool(manager, threadCount, priority, name, infos, captureExceptions);
    manager->m_registry.push_back(pool);
    return TaskQueuePtr(pool);
}

void TaskQueueManager::postTimerRun(std::int32_t target, std::function<void()> run) {
    switch (target) {
        // Runs posted to the synchronous targets carry no group and execute only when someone
        // drains that queue.
        case TIMER_SYNC_A: return m_syncA.post(std::move(run), nullptr, kTimerTaskName);
        case TIMER_SYNC_B: return m_syncB.post(std::move(run), nullptr, kTimerTaskName);
        default: break;
    }
    // The timer stops before the slots are dropped, so they are all here.
    const TaskQueuePtr& slot = target == TIMER_NORM ? m_norm : target == TIMER_BELOW_NORMAL ? m_belowNormal : m_low;
    // Any target other than the two sync targets, TIMER_NORM and TIMER_BELOW_NORMAL falls through
    // to the low slot.
    slot->post(std::move(run), nullptr, kTimerTaskName);
}

void TaskQueueManager::drainTimerTarget(std::int32_t target) {
    // Only the synchronous targets are drained here. Their budget of 1e10 seconds (over three
    // centuries) keeps the time limit from cutting the drain short, while pool targets are left to
    // their own threads.
    if (target == TIMER_SYNC_A) m_syncA.run(1e10);
    else if (target == TIMER_SYNC_B) m_syncB.run(1e10);
}

void postNorm(std::function<void()> body, SharedGroupPtr group, const char* name) {
    // The public post functions take body and group by value and pass them on by reference. The
    // helper then either moves them into a queue or runs them in place.
    postToSlot(&TaskQueueManager::norm, body, group, name);
}

void postBelowNormal(std::function<void()> body, SharedGroupPtr group, const char* name) {
    postToSlot(&TaskQueueManager::belowNormal, body, group, name);
}

void postLow(std::function<void()> body, SharedGroupPtr group, const char* name) {
    postToSlot(&TaskQueueManager::low, body, group, name);
}

void postSyncA(std::function<void()> body, SharedGroupPtr group, const char* name) {
    postToSync(&TaskQueueManager::syncA, body, group, name);
}

void postSyncB(std::function<void()> body, SharedGroupPtr group, const char* name) {
    postToSync(&TaskQueueManager::syncB, body, group, name);
}

bool runSyncA(double budget) { return runSync(&TaskQueueManager::syncA, budget); }

bool runSyncB(double budget) { return runSync(&TaskQueueManager::syncB, budget); }

std::uint64_t addTimer(std::int32_t target, std::function<bool()> callback, double interval) {
    TaskQueueManager* manager = TaskQueueManager::instance();
    // 0 is returned when no manager is installed; removeTimer likewise does nothing then.
    return manager ? manager->timer().add(target, std::move(callback), interval) : 0;
}

void removeTimer(std::uint64_t key) {
    if (TaskQueueManager* manager = TaskQueueManager::instance()) manager->timer().remove(key);
}

}  // namespace ko

ko::TaskQueuePtr createTaskQueue(const char* name, unsigned threadCount, ko::thread::Priority priority,
                                 const ko::thread::ThreadInfo* infos, bool captureExceptions) {
    // This global-namespace entry point forwards to the static member and follows the same
    // lookup-or-create rules.
    return ko::TaskQueueManager::createTaskQueue(name, threadCount, priority, infos, captureExceptions);
}
