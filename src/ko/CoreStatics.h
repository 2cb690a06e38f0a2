#pragma once
// The core's process-wide state, made at library load and ended at unload by
// one owner, so that the order cannot depend on translation units: at exit the
// task-queue manager is stopped first, while the pools its tasks use still
// exist, then the pools give their blocks back.
//
// A process forked from one with a task-queue manager inherits the manager but
// none of its threads. The child forgets (and leaks) the inherited manager and
// pools, as if the task system had never started, so that it can start its own
// and no lock held by a vanished thread is ever waited for.

#include "ko/BlockPool.h"

namespace ko {

class SharedGroupBarrier;
struct TimerEntry;
struct MainTask;

namespace core {

BlockPoolOf<SharedGroupBarrier>& groupPool();
BlockPoolOf<TimerEntry>& timerEntryPool();
BlockPoolOf<MainTask>& mainTaskPool();

}  // namespace core
}  // namespace ko
