/*
 * Hands out fixed-size, aligned elements cut from blocks taken from the C allocator, keeping free
 * elements on a LIFO list guarded by one mutex. Each block begins with a link that chains it onto
 * the block list, then padding up to the alignment, then the elements. allocate pops the free list
 * or, when it is empty, builds a new block outside the lock, keeping element 0 for the caller and
 * splicing the rest onto the list. free pushes an element back, and releaseAll drops both lists
 * and frees every block. The counters are relaxed atomics updated outside the lock, so they can
 * briefly disagree with the lists.
 */
#include "ko/BlockPool.h"

#include <bit>
#include <cstdlib>
#include <limits>
#include <new>

#include "ko/Allocator.h"

namespace ko {

namespace {

constexpr std::size_t kMinElementsPerBlock = 16;

// A power of two no smaller than the link stored in a free element.
std::size_t normaliseAlignment(std::size_t alignment) {
    if (alignment < alignof(void*)) alignment = alignof(void*);
    // The mask arithmetic needs a power of two: an alignment of 24 becomes 32.
    return std::bit_ceil(alignment);
}

// With a mask of 15, 20 becomes 32 and 32 stays 32.
std::size_t roundUp(std::size_t value, std::size_t alignMask) { return (value + alignMask) & ~alignMask; }

}  // namespace

BlockPool::BlockPool(std::size_t elementSize, std::size_t elementsPerBlock, const char* /*owner*/,
                     std::size_t alignment)
    : m_alignMask(normaliseAlignment(alignment) - 1),
      m_elementsPerBlock(elementsPerBlock < kMinElementsPerBlock ? kMinElementsPerBlock : elementsPerBlock),
      m_elementSize(roundUp(elementSize < sizeof(Link) ? sizeof(Link) : elementSize, m_alignMask)) {}

BlockPool::~BlockPool() { releaseAll(); }

std::size_t BlockPool::blockBytes() const noexcept {
    // The block's own link, the elements, and room to align the first one.
    const std::size_t overhead = sizeof(Link) + m_alignMask;
    // Guards the multiplication against overflow. A result of 0 means the block cannot be sized,
    // and allocate reports it as out of memory.
    if (m_elementSize != 0 &&
        m_elementsPerBlock > (std::numeric_limits<std::size_t>::max() - overhead) / m_elementSize)
        return 0;
    return m_elementsPerBlock * m_elementSize + overhead;
}

char* BlockPool::firstElement(void* block) const noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(Link);
    return reinterpret_cast<char*>(roundUp(start, m_alignMask));
}

void* BlockPool::allocate() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (Link* element = m_free) {
            m_free = element->next;
            m_freeCount.fetch_sub(1, std::memory_order_relaxed);
            m_inUse.fetch_add(1, std::memory_order_relaxed);
            return element;
        }
    }

    // The free list was empty: make a block outside the lock. Two threads
    // arriving here together each make one.
    const std::size_t bytes = blockBytes();
    void* block = bytes ? rawMalloc(bytes) : nullptr;
    if (!block) {
        // When the size overflowed, the largest value stands in for the unrepresentable request.
        reportOutOfMemory("ko_malloc", bytes ? bytes : std::numeric_limits<std::uint64_t>::max());
        throw std::bad_alloc();
    }

    // Chain elements 1 .. n-1 in ascending order; element 0 is the result.
    char* first = firstElement(block);
    Link* chainHead = nullptr;
    Link* chainTail = nullptr;
    // The chain is built without the lock because no other thread can reach these elements yet.
    if (m_elementsPerBlock > 1) {
        chainHead = reinterpret_cast<Link*>(first + m_elementSize);
        for (std::size_t i = 1; i < m_elementsPerBlock; ++i) {
            auto* element = reinterpret_cast<Link*>(first + i * m_elementSize);
            element->next = i + 1 < m_elementsPerBlock ? reinterpret_cast<Link*>(first + (i + 1) * m_elementSize)
                                                       : nullptr;
            chainTail = element;
        }
    }

    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (chainTail) {
            // Splices the whole chain ahead of the current free list in one step.
            chainTail->next = m_free;
            m_free = chainHead;
        }
        // The block's first bytes hold its link, which is why firstElement skips sizeof(Link).
        auto* blockLink = static_cast<Link*>(block);
        blockLink->next = m_blocks;
        m_blocks = blockLink;
    }
    m_freeCount.fetch_add(static_cast<std::int64_t>(m_elementsPerBlock - 1), std::memory_order_relaxed);
    m_blockCount.fetch_add(1, std::memory_order_relaxed);
    m_inUse.fetch_add(1, std::memory_order_relaxed);
    m_blocksMade.fetch_add(1, std::memory_order_relaxed);
    m_elementsMade.fetch_add(static_cast<std::uint32_t>(m_elementsPerBlock), std::memory_order_relaxed);
    return first;
}

void BlockPool::free(void* element) noexcept {
    if (!element) return;
    auto* link = static_cast<Link*>(element);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The link overwrites the element's first bytes, so whatever the user left there is lost.
        link->next = m_free;
        m_free = link;
    }
    m_freeCount.fetch_add(1, std::memory_order_relaxed);
    m_inUse.fetch_sub(1, std::memory_order_relaxed);
}

void BlockPool::releaseAll() noexcept {
    Link* blocks;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The free list is cleared before the blocks are freed because its links point into them.
        m_free = nullptr;
        blocks = m_blocks;
        m_blocks = nullptr;
    }
    m_freeCount.store(0, std::memory_order_relaxed);
    while (blocks) {
        Link* next = blocks->next;
        std::free(blocks);
        blocks = next;
    }
    m_blockCount.store(0, std::memory_order_relaxed);
    m_blocksMade.store(0, std::memory_order_relaxed);
    m_elementsMade.store(0, std::memory_order_relaxed);
    m_inUse.store(0, std::memory_order_relaxed);
}

}  // namespace ko
