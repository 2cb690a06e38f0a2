#include "ko/CoreStatics.h"

#include <pthread.h>

#include "ko/SharedGroupBarrier.h"
#include "ko/TaskQueueManager.h"
#include "ko/tasks/MainTask.h"
#include "ko/tasks/Timer.h"

namespace ko::core {

namespace {

struct Pools {
    BlockPoolOf<SharedGroupBarrier> groups{2048, "SharedGroupBarrier"};
    BlockPoolOf<TimerEntry> timerEntries{128, "TimerEntry"};
    BlockPoolOf<MainTask> mainTasks{1024, "MainTask"};
    Pools* abandoned = nullptr;  // a parent's pools, kept reachable in a forked child

    void releaseAll() noexcept {
        groups.releaseAll();
        timerEntries.releaseAll();
        mainTasks.releaseAll();
    }
};

// Never deleted: a late user after the exit hook gets working (fresh) pools.
Pools* g_pools = nullptr;

void afterForkInChild() {
    // Only the forking thread exists here. The inherited manager's workers and
    // timer are gone, and the pools' locks may be held by threads that are gone
    // too: leak both and start over.
    TaskQueueManager::forgetAfterFork();
    Pools* inherited = g_pools;
    g_pools = new Pools;
    g_pools->abandoned = inherited;
}

Pools& pools() {
    static const bool made = [] {
        g_pools = new Pools;
        pthread_atfork(nullptr, nullptr, &afterForkInChild);
        return true;
    }();
    (void)made;
    return *g_pools;
}

// The exit hook: made at load, so it ends after everything made later.
struct ExitHook {
    ExitHook() { pools(); }
    ~ExitHook() {
        TaskQueueManager::destroyInstance();
        pools().releaseAll();
    }
};

ExitHook g_exitHook;

}  // namespace

BlockPoolOf<SharedGroupBarrier>& groupPool() { return pools().groups; }
BlockPoolOf<TimerEntry>& timerEntryPool() { return pools().timerEntries; }
BlockPoolOf<MainTask>& mainTaskPool() { return pools().mainTasks; }

}  // namespace ko::core
