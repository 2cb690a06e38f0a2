#include "ko/Allocator.h"

#include <atomic>

#include "ko/Log.h"

namespace ko {

namespace {
std::atomic<bool> g_outOfMemory{false};
std::atomic<MallocHook> g_mallocHook{nullptr};
}  // namespace

void reportOutOfMemory(const char* tag, long long bytes) {
    if (g_outOfMemory.load()) {
        log("VIDADIDADURU", LOG_ERROR, "More out of memory in %s for %lld bytes.", tag, bytes);
        return;
    }
    g_outOfMemory.exchange(true);
    log("VIDADIDADURU", LOG_ALERT, "Out of memory in %s for %lld bytes.", tag, bytes);
    // No debugger break on this platform.
}

bool outOfMemoryReported() { return g_outOfMemory.load(); }

void setMallocHook(MallocHook hook) { g_mallocHook.store(hook); }

void* rawMalloc(std::size_t bytes) {
    if (MallocHook hook = g_mallocHook.load()) return hook(bytes);
    return std::malloc(bytes);
}

}  // namespace ko
