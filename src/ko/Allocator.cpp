/*
 * Keeps the process-wide out-of-memory flag and the replaceable malloc and realloc hooks in
 * atomics, so any thread can report a failure or swap a hook. rawMalloc and rawRealloc call the
 * current hook when one is set, and otherwise the C library.
 */
#include "ko/Allocator.h"

#include <atomic>

#include "ko/Log.h"
#include "ko/platform/Debugger.h"

namespace ko {

namespace {
std::atomic<bool> g_outOfMemory{false};
std::atomic<MallocHook> g_mallocHook{nullptr};
std::atomic<ReallocHook> g_reallocHook{nullptr};
}  // namespace

void reportOutOfMemory(const char* tag, std::uint64_t bytes) {
    const unsigned long long n = bytes;
    // Only the first report logs an alert and breaks into an attached debugger; later ones log an
    // error and return.
    if (g_outOfMemory.load()) {
        log("VIDADIDADURU", LOG_ERROR, "More out of memory in %s for %llu bytes.", tag, n);
        return;
    }
    g_outOfMemory.exchange(true);
    log("VIDADIDADURU", LOG_ALERT, "Out of memory in %s for %llu bytes.", tag, n);
    platform::breakIfDebuggerAttached();
}

bool outOfMemoryReported() { return g_outOfMemory.load(); }

void throwInvalidSubscript() { throw std::out_of_range("invalid vector subscript"); }

void setMallocHook(MallocHook hook) { g_mallocHook.store(hook); }

void setReallocHook(ReallocHook hook) { g_reallocHook.store(hook); }

void* rawMalloc(std::size_t bytes) {
    if (MallocHook hook = g_mallocHook.load()) return hook(bytes);
    return std::malloc(bytes);
}

void* rawRealloc(void* block, std::size_t bytes) {
    if (ReallocHook hook = g_reallocHook.load()) return hook(block, bytes);
    return std::realloc(block, bytes);
}

}  // namespace ko
