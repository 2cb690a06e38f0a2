#pragma once
// A growable heap byte buffer: what a memory writer collects its bytes in.
// Only the writer appends; to everybody else it is read-only.

#include <cstdint>

#include "kovfs/IBuffer.h"

namespace kovfs {

class MemWriter;

class MemBuffer final : public IBuffer {
public:
    // A new empty buffer (no storage yet).
    static BufferPtr<MemBuffer> create();

    void release() noexcept override;
    const std::uint8_t* data() const noexcept override { return m_start; }
    std::uint64_t size() const noexcept override { return static_cast<std::uint64_t>(m_end - m_start); }
    std::uint64_t capacity() const noexcept { return static_cast<std::uint64_t>(m_capEnd - m_start); }

private:
    friend class MemWriter;

    MemBuffer() noexcept = default;
    ~MemBuffer() override;

    // Appends n bytes, growing to at least 1.5 times the old capacity. A
    // growth that cannot be had is reported ("ko_malloc") and ends in
    // std::bad_alloc with the buffer unchanged.
    void append(const void* src, std::uint64_t n);

    std::uint8_t* m_start = nullptr;
    std::uint8_t* m_end = nullptr;
    std::uint8_t* m_capEnd = nullptr;
};

}  // namespace kovfs
