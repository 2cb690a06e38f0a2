#pragma once
// Splitting one large piece of work over the workers of the task system
// while the calling thread takes part. The caller never waits for a worker
// that has not started: chunks go to whoever asks first, and the call
// returns once every chunk has run. So a task already running on a worker
// may split its own work without tying up the pool.

#include <cstdint>
#include <functional>

namespace ko {

// Threads a split may use: the workers of the task system's below-normal
// pool, or 1 when the task system is not running.
std::uint32_t chunkThreads() noexcept;

// Runs body(c) once for every c from 0 to chunks - 1, on the calling thread
// and on idle workers of the below-normal pool (task name name). Returns when
// all have run; the first exception a chunk threw is then rethrown, after the
// other chunks have run.
void runChunks(std::uint32_t chunks, const std::function<void(std::uint32_t)>& body, const char* name);

// The threads a split of that many chunks takes at most: chunkThreads(),
// but no more than the chunks (and at least 1).
std::uint32_t chunkParticipants(std::uint32_t chunks) noexcept;

// runChunks on at most `participants` threads (at least the calling one),
// each numbered from 0 to participants - 1: body(c, t) runs chunk c on the
// thread numbered t, and no two chunks run at once on one number, so
// scratch memory kept per number is reused by every chunk of that thread.
void runChunks(std::uint32_t chunks, std::uint32_t participants,
               const std::function<void(std::uint32_t, std::uint32_t)>& body, const char* name);

// The number of chunks of `size` items that cover count items.
inline std::uint32_t chunkCount(std::uint64_t count, std::uint64_t size) noexcept {
    return static_cast<std::uint32_t>((count + size - 1) / size);
}

// runChunks over the chunks of `size` items of [0, count): body(c, begin, end).
void forEachChunk(std::uint64_t count, std::uint64_t size,
                  const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body, const char* name);

}  // namespace ko
