#pragma once
// A read-only mapping of a whole file as a shared buffer.

#include <cstdint>

#include "kovfs/IBuffer.h"

namespace kovfs {

class MappedFileBuffer final : public IBuffer {
public:
    // Maps `size` bytes of fd read-only. On success the buffer owns fd; on
    // failure (no view, or no pool memory) the result is null and fd stays
    // with the caller. A size of 0 makes an empty buffer without a view
    // (pass fd -1; a descriptor given with it is closed).
    static BufferPtr<MappedFileBuffer> create(int fd, std::uint64_t size);

    void release() noexcept override;
    const std::uint8_t* data() const noexcept override { return m_view; }
    std::uint64_t size() const noexcept override { return m_size; }

    // Drops the view; size and descriptor stay, data() is null meanwhile.
    void unmap() noexcept;
    // True at once when a view exists; otherwise maps the file again. When
    // that fails (or the file has shrunk below the size), the size becomes 0
    // and the answer is false.
    bool remap() noexcept;

    MappedFileBuffer(int fd, std::uint64_t size, std::uint8_t* view) noexcept
        : m_view(view), m_size(size), m_fd(fd) {}
    ~MappedFileBuffer() override;

private:
    std::uint8_t* m_view;
    std::uint64_t m_size;
    int m_fd;
};

// Maps a whole existing regular file read-only. *opened tells whether the
// file could be opened at all: null with *opened false for a missing path
// (or anything that is not a regular file), null with *opened true for a
// file that could not be mapped. An empty file gives an empty buffer.
BufferPtr<MappedFileBuffer> map_file(const char* path, bool* opened);

}  // namespace kovfs
