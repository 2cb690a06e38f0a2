/*
 * Collects a writer's bytes in one growing heap block. append copies bytes behind m_end. When the
 * bytes do not fit, it first moves everything into a larger block, so data() may point elsewhere
 * after any append.
 */
#include "kovfs/MemBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "ko/Allocator.h"

namespace kovfs {

BufferPtr<MemBuffer> MemBuffer::create() { return BufferPtr<MemBuffer>(new MemBuffer); }

MemBuffer::~MemBuffer() {
    std::free(m_start);
    m_start = m_end = m_capEnd = nullptr;
}

void MemBuffer::release() noexcept { delete this; }

void MemBuffer::append(const void* src, std::uint64_t n) {
    if (n == 0) return;
    const std::uint64_t used = size();
    const std::uint64_t cap = capacity();
    // used never exceeds cap, so cap - used cannot wrap; the buffer grows only when n is larger
    // than the free room.
    if (n > cap - used) {
        constexpr std::uint64_t kMax = std::numeric_limits<std::size_t>::max() / 2;
        if (n > kMax - used) {
            ko::reportOutOfMemory("ko_malloc", n > std::numeric_limits<std::uint64_t>::max() - used
                                                      ? std::numeric_limits<std::uint64_t>::max()
                                                      : used + n);
            throw std::bad_alloc();
        }
        const std::uint64_t needed = used + n;
        const std::uint64_t grown = cap + cap / 2;
        // The new capacity is 1.5 times the old or exactly what is needed, whichever is more:
        // appending 10, then 5, then 1 to an empty buffer gives capacities 10, 15 and 22.
        const std::uint64_t newCap = grown > needed ? grown : needed;
        auto* fresh = static_cast<std::uint8_t*>(ko::rawMalloc(static_cast<std::size_t>(newCap)));
        if (!fresh) {
            ko::reportOutOfMemory("ko_malloc", newCap);
            throw std::bad_alloc();
        }
        // The members change only after the new block exists and the old bytes are copied, so a
        // throw above leaves the buffer exactly as it was.
        if (used) std::memcpy(fresh, m_start, used);
        std::free(m_start);
        m_start = fresh;
        m_end = fresh + used;
        m_capEnd = fresh + newCap;
    }
    std::memcpy(m_end, src, n);
    m_end += n;
}

}  // namespace kovfs
