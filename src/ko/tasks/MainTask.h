#pragma once
// One task of a synchronous queue (SyncTaskQueue.h): its link, group, body
// or callback, and name.

#include <cstdint>
#include <functional>

#include "ko/SharedGroupBarrier.h"
#include "ko/tasks/TaskQueue.h"

namespace ko {

// Records come from a process-wide pool (core::mainTaskPool).
struct MainTask {
    static constexpr std::size_t kMaxName = 128;

    MainTask* link = nullptr;
    SharedGroupPtr group;
    std::function<void()> body;
    TaskCallback callback = nullptr;
    std::uintptr_t userData = 0;
    std::uint64_t nameLength = 0;
    char name[kMaxName + 1] = {};
};

}  // namespace ko
