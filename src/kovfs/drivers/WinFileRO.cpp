#include "kovfs/drivers/WinFileRO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "ko/Log.h"
#include "ko/SharedBuffer.h"
#include "kovfs/SystemError.h"

namespace kovfs {

namespace {

// Stands in for a content that could not be allocated.
const BufferPtr<>& empty_content() {
    static auto* empty = new BufferPtr<>(ko::SharedBuffer::create(0));
    return *empty;
}

// Reads n bytes at offset; what the file does not deliver is zeros.
void load(int fd, const char* name, std::uint8_t* dst, std::uint64_t n) {
    std::uint64_t done = 0;
    int error = 0;
    while (done < n) {
        const std::uint64_t chunk = std::min<std::uint64_t>(n - done, 1ull << 30);
        const ssize_t r = ::pread(fd, dst + done, static_cast<size_t>(chunk), static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (r == 0) break;
        done += static_cast<std::uint64_t>(r);
    }
    if (done < n) std::memset(dst + done, 0, n - done);
    if (error) log_system_error_code(error, name, "ReadFile(%llu)", static_cast<unsigned long long>(n));
}

}  // namespace

WinFileRO::WinFileRO(int fd, OpenCounter* counter, const char* name, const char* source, const FileMeta* meta,
                     std::uint64_t size)
    : WinFileRaw(fd, counter, name, source, meta), m_size(size) {}

WinFileRO::~WinFileRO() = default;

std::uint64_t WinFileRO::read(void* dst, std::uint64_t n) {
    const BufferPtr<> content = get_buffer();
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
    if (position > m_size) return false;
    m_position = position;
    return true;
}

BufferPtr<> WinFileRO::get_buffer() {
    if (!m_content) {
        if (auto loaded = ko::SharedBuffer::create(m_size)) {
            load(m_fd, name(), loaded->mutableData(), m_size);
            m_content = std::move(loaded);
        } else {
            m_content = empty_content();
        }
    }
    return m_content;
}

void WinFileRO::close() { end_pooled(this); }

}  // namespace kovfs
