/*
 * A read-only file that loads its whole content on first read and then serves every read from
 * memory; writes are refused.
 */
#include "kovfs/drivers/WinFileRO.h"

#include <algorithm>
#include <cstring>

#include "ko/Log.h"
#include "kovfs/SharedBuffer.h"

namespace kovfs {

namespace {

// Stands in for a content that could not be allocated.
const BufferPtr<>& empty_content() {
    // Created once and never destroyed, so the returned reference stays valid to the end of the
    // process.
    static auto* empty = new BufferPtr<>(SharedBuffer::create(0));
    return *empty;
}

}  // namespace

WinFileRO::WinFileRO(int fd, OpenCounter* counter, const char* name, const char* source, const FileMeta* meta,
                     std::uint64_t size)
    : WinFileRaw(fd, counter, name, source, meta), m_size(size) {}

WinFileRO::~WinFileRO() = default;

std::uint64_t WinFileRO::read(void* dst, std::uint64_t n) {
    const BufferPtr<> content = get_buffer();
    // Example: with 10 bytes of content at position 8, a read of 5 copies 2 bytes; at or past the
    // end, reads return 0.
    if (!content || m_position >= content->size()) return 0;
    const std::uint64_t count = std::min(n, content->size() - m_position);
    std::memcpy(dst, content->data() + m_position, count);
    m_position += count;
    return count;
}

std::uint64_t WinFileRO::write(const void*, std::uint64_t) {
    ko::log("VIDADIDADURU", ko::LOG_ALERT, "%s", "WinFileRO::write() is NOT allowed!");
    return 0;
}

bool WinFileRO::seek(std::uint64_t position) {
    // A position equal to the size, the end of the file, is allowed; anything beyond it is
    // refused.
    if (position > m_size) return false;
    m_position = position;
    return true;
}

BufferPtr<> WinFileRO::get_buffer() {
    if (!m_content) {
        if (auto loaded = SharedBuffer::create(m_size)) {
            // The whole file is read from offset 0 into the new buffer.
            read_logged(loaded->mutableData(), m_size, 0);
            m_content = std::move(loaded);
        } else {
            // When the buffer cannot be allocated, the content becomes the shared empty buffer, so
            // later reads return 0.
            m_content = empty_content();
        }
    }
    return m_content;
}

void WinFileRO::close() { end_pooled(this); }

}  // namespace kovfs
