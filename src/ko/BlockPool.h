#pragma once
// Fixed-size object pools: memory for objects that are made and ended often
// and from several threads (tasks, task groups, timer entries, open files).
//
// A pool takes memory from the C allocator one block at a time and keeps
// every block until releaseAll() (or its own destruction). Free elements
// sit on a LIFO list: the element freed last is the one handed out next.
// The pool only handles memory; its users construct and destroy objects in
// the elements themselves.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ko {

class BlockPool {
public:
    // elementSize is rounded up to a multiple of the alignment (at least 8);
    // elementsPerBlock is at least 16. The owner text only names the pool's
    // user in diagnostics and is not stored.
    BlockPool(std::size_t elementSize, std::size_t elementsPerBlock, const char* owner, std::size_t alignment);
    ~BlockPool();

    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // An uninitialised element aligned to alignment(). A block that cannot be
    // allocated is reported as out of memory and ends in std::bad_alloc.
    void* allocate();
    // Gives an element back; null is ignored.
    void free(void* element) noexcept;
    // Frees every block and resets the pool. Elements still in use lose their
    // memory, so the owner calls this only when none is in use.
    void releaseAll() noexcept;

    std::size_t elementSize() const noexcept { return m_elementSize; }
    std::size_t elementsPerBlock() const noexcept { return m_elementsPerBlock; }
    std::size_t alignment() const noexcept { return m_alignMask + 1; }

    // Statistics.
    std::int64_t blockCount() const noexcept { return m_blockCount.load(std::memory_order_relaxed); }
    std::int64_t freeCount() const noexcept { return m_freeCount.load(std::memory_order_relaxed); }
    std::uint32_t blocksMade() const noexcept { return m_blocksMade.load(std::memory_order_relaxed); }
    std::uint32_t elementsMade() const noexcept { return m_elementsMade.load(std::memory_order_relaxed); }
    std::uint32_t elementsInUse() const noexcept { return m_inUse.load(std::memory_order_relaxed); }

private:
    struct Link {
        Link* next;
    };

    std::size_t blockBytes() const noexcept;
    char* firstElement(void* block) const noexcept;

    std::size_t m_alignMask;
    std::size_t m_elementsPerBlock;
    std::size_t m_elementSize;

    std::mutex m_lock;  // guards both lists
    Link* m_blocks = nullptr;
    Link* m_free = nullptr;
    std::atomic<std::int64_t> m_blockCount{0};
    std::atomic<std::int64_t> m_freeCount{0};

    std::atomic<std::uint32_t> m_blocksMade{0};
    std::atomic<std::uint32_t> m_elementsMade{0};
    std::atomic<std::uint32_t> m_inUse{0};
};

// A pool sized for objects of type T (or a given element size); elements are
// aligned to at least alignof(T).
template <class T>
class BlockPoolOf : public BlockPool {
public:
    BlockPoolOf(std::size_t elementSize, std::size_t elementsPerBlock, const char* owner, std::size_t alignment = 16)
        : BlockPool(elementSize, elementsPerBlock, owner, alignment < alignof(T) ? alignof(T) : alignment) {}
    explicit BlockPoolOf(std::size_t elementsPerBlock, const char* owner = "", std::size_t alignment = 16)
        : BlockPoolOf(sizeof(T), elementsPerBlock, owner, alignment) {}
};

}  // namespace ko
