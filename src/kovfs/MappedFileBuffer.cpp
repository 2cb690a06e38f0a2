/*
 * Maps a file read-only into memory and wraps the view in a pooled buffer object. map_file opens
 * the path, reports through opened whether the open worked, and passes the descriptor and size to
 * create, which keeps the descriptor when it succeeds. A zero-size file gets neither view nor
 * descriptor. unmap drops the view but keeps the descriptor, so remap can map it again later.
 */
#include "kovfs/MappedFileBuffer.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include "kovfs/PosixIo.h"
#include "kovfs/drivers/FilePool.h"

namespace kovfs {

namespace {

std::uint8_t* map_view(int fd, std::uint64_t size) {
    // A size beyond SIZE_MAX cannot be passed to mmap, so it fails here instead of being
    // truncated.
    if (fd < 0 || size == 0 || size > SIZE_MAX) return nullptr;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(view);
}

}  // namespace

BufferPtr<MappedFileBuffer> MappedFileBuffer::create(int fd, std::uint64_t size) {
    // An empty file cannot be mapped, so its descriptor is closed at once and the buffer holds
    // neither descriptor nor view.
    if (size == 0) {
        posix::close_fd(fd);
        fd = -1;
    }
    std::uint8_t* view = nullptr;
    if (size != 0) {
        view = map_view(fd, size);
        // After a failed map the descriptor is left open for the caller to close.
        if (!view) return nullptr;
    }
    MappedFileBuffer* buffer = make_pooled<MappedFileBuffer>(fd, size, view);
    if (!buffer) {
        if (view) ::munmap(view, static_cast<std::size_t>(size));
        return nullptr;
    }
    return BufferPtr<MappedFileBuffer>(buffer);
}

MappedFileBuffer::~MappedFileBuffer() {
    unmap();
    posix::close_fd(m_fd);
    m_fd = -1;
}

void MappedFileBuffer::release() noexcept { end_pooled(this); }

void MappedFileBuffer::unmap() noexcept {
    if (m_view) ::munmap(m_view, static_cast<std::size_t>(m_size));
    m_view = nullptr;
}

bool MappedFileBuffer::remap() noexcept {
    if (m_view) return true;
    struct stat st;
    // A file cut shorter than the mapping would fault on access.
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= m_size) {
        m_view = map_view(m_fd, m_size);
        if (m_view) return true;
    }
    // A failed remap sets the size to zero, so the buffer then reads as empty.
    m_size = 0;
    return false;
}

BufferPtr<MappedFileBuffer> map_file(const char* path, bool* opened) {
    *opened = false;
    std::uint64_t size = 0;
    const int fd = posix::open_read(path, &size);
    if (fd < 0) return nullptr;
    *opened = true;
    BufferPtr<MappedFileBuffer> buffer = MappedFileBuffer::create(fd, size);
    // create closes the descriptor itself only for size zero, so it is closed here just for the
    // other failures.
    if (!buffer && size != 0) posix::close_fd(fd);
    return buffer;
}

}  // namespace kovfs
