/*
 * Keeps one process-wide atomic hook pointer that outputDebugString reads and setDebugOutputHook
 * swaps.
 */
#include "ko/platform/DebugOutput.h"

#include <atomic>

namespace ko::platform {

namespace {
std::atomic<DebugOutputHook> g_hook{nullptr};
}

void outputDebugString(const char* text) {
    // A null text reaches the hook as an empty string.
    if (DebugOutputHook hook = g_hook.load(std::memory_order_acquire)) hook(text ? text : "");
}

DebugOutputHook setDebugOutputHook(DebugOutputHook hook) { return g_hook.exchange(hook, std::memory_order_acq_rel); }

}  // namespace ko::platform
