/*
 * Builds header and payload in one block. The SharedBuffer object is constructed by placement new
 * at the block's start, and its payload begins kHeaderSize bytes later. Releasing it therefore
 * runs the destructor and frees the block.
 */
#include "kovfs/SharedBuffer.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "ko/Allocator.h"

namespace kovfs {

static_assert(sizeof(SharedBuffer) <= SharedBuffer::kHeaderSize);
static_assert(alignof(SharedBuffer) <= 16);

BufferPtr<SharedBuffer> SharedBuffer::create(std::uint64_t size) {
    // size + kHeaderSize must not wrap in size_t: for example, size = SIZE_MAX - 10 is refused
    // here.
    if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize) {
        // The header would not fit beside the payload: refuse rather than
        // hand out a short block.
        ko::reportOutOfMemory("SharedBuffer", size);
        return nullptr;
    }
    void* block = ko::rawMalloc(static_cast<std::size_t>(size + kHeaderSize));
    if (!block) {
        ko::reportOutOfMemory("ko_malloc", size + kHeaderSize);
        ko::reportOutOfMemory("SharedBuffer", size);
        return nullptr;
    }
    auto* payload = static_cast<std::uint8_t*>(block) + kHeaderSize;
    return BufferPtr<SharedBuffer>(new (block) SharedBuffer(payload, size));
}

void SharedBuffer::release() noexcept {
    // Runs the destructor explicitly and then frees the whole block, matching the placement new in
    // create.
    this->~SharedBuffer();
    std::free(this);
}

void SharedBuffer::operator delete(void* p) noexcept { std::free(p); }

}  // namespace kovfs
