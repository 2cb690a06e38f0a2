#include "ko/tasks/ParallelChunks.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "ko/TaskQueueManager.h"

namespace ko {

namespace {

// The state the caller and its helpers share. A helper that starts after the
// last chunk was taken finds nothing to do and never touches the body, which
// lives only as long as the call.
struct ChunkRun {
    std::uint32_t chunks = 0;
    const std::function<void(std::uint32_t, std::uint32_t)>* body = nullptr;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint32_t> participants{0};
    std::mutex lock;
    std::condition_variable allDone;
    std::uint32_t done = 0;
    std::exception_ptr error;

    void work() {
        // Each thread that takes part has its own number; one past the last
        // chunk nobody touches the body any more.
        const std::uint32_t self = participants.fetch_add(1, std::memory_order_relaxed);
        for (;;) {
            const std::uint64_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) return;
            std::exception_ptr failure;
            try {
                (*body)(static_cast<std::uint32_t>(c), self);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(lock);
            if (failure && !error) error = failure;
            if (++done == chunks) allDone.notify_all();
        }
    }
};

}  // namespace

std::uint32_t chunkThreads() noexcept {
    TaskQueueManager* manager = TaskQueueManager::instance();
    const TaskQueue* pool = manager ? manager->belowNormal().get() : nullptr;
    const std::uint32_t n = pool ? pool->getThreadCount() : 1;
    return n == 0 ? 1 : n;
}

std::uint32_t chunkParticipants(std::uint32_t chunks) noexcept {
    const std::uint32_t threads = chunkThreads();
    return chunks < threads ? (chunks == 0 ? 1 : chunks) : threads;
}

void runChunks(std::uint32_t chunks, std::uint32_t participants,
               const std::function<void(std::uint32_t, std::uint32_t)>& body, const char* name) {
    if (chunks == 0) return;
    auto run = std::make_shared<ChunkRun>();
    run->chunks = chunks;
    run->body = &body;
    const std::uint32_t threads = participants < chunks ? participants : chunks;
    for (std::uint32_t h = 1; h < threads; ++h) {
        try {
            postBelowNormal([run] { run->work(); }, SharedGroupPtr(), name);
        } catch (...) {
            break;  // the caller does the chunks nobody else takes
        }
    }
    run->work();
    std::unique_lock<std::mutex> guard(run->lock);
    run->allDone.wait(guard, [&run] { return run->done == run->chunks; });
    if (run->error) std::rethrow_exception(run->error);
}

void runChunks(std::uint32_t chunks, const std::function<void(std::uint32_t)>& body, const char* name) {
    runChunks(
        chunks, chunkParticipants(chunks), [&body](std::uint32_t c, std::uint32_t) { body(c); }, name);
}

void forEachChunk(std::uint64_t count, std::uint64_t size,
                  const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body, const char* name) {
    runChunks(
        chunkCount(count, size),
        [&](std::uint32_t c) {
            const std::uint64_t begin = c * size;
            body(c, begin, count - begin < size ? count : begin + size);
        },
        name);
}

}  // namespace ko
