#pragma once
// The file system's counted byte buffer: header and payload in one malloc'd block,
// so a whole file's content takes a single allocation and is shared by
// reference. The creator fills the payload right after create(); from then
// on it is read-only.

#include <cstdint>

#include "kovfs/IBuffer.h"

namespace kovfs {

class SharedBuffer final : public IBuffer {
public:
    // Bytes in front of the payload.
    static constexpr std::uint64_t kHeaderSize = 32;

    // A buffer of size payload bytes (left uninitialised), or null when the
    // memory cannot be had (reported as out of memory).
    static BufferPtr<SharedBuffer> create(std::uint64_t size);

    void release() noexcept override;
    const std::uint8_t* data() const noexcept override { return m_data; }
    std::uint64_t size() const noexcept override { return m_size; }
    // The payload, for the creator to fill.
    std::uint8_t* mutableData() noexcept { return m_data; }

    // The buffer lives in malloc'd memory: a plain delete must give it back there.
    static void operator delete(void* p) noexcept;

private:
    SharedBuffer(std::uint8_t* data, std::uint64_t size) noexcept : m_data(data), m_size(size) {}
    ~SharedBuffer() override = default;

    std::uint8_t* m_data;
    std::uint64_t m_size;
};

}  // namespace kovfs
