/*
 * Wraps an open POSIX descriptor as an IFile. The factories open a path for rewriting or appending
 * and hand the descriptor to a pooled object, which owns it from then on. Reads and writes go
 * through posix helpers that move as many bytes as they can and log failures under the file's
 * name. Position and size are asked of the descriptor on every call. The destructor closes the
 * descriptor and then notifies the open counter, if there is one.
 */
#include "kovfs/drivers/WinFileRaw.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "kovfs/PosixIo.h"
#include "kovfs/SystemError.h"

namespace kovfs {

namespace {

// When make_pooled gives no object, the descriptor is closed here so nothing leaks and the caller
// only sees null. Files made this way have no counter, no source and no metadata.
WinFileRaw* wrap(int fd, const char* path) {
    WinFileRaw* file = make_pooled<WinFileRaw>(fd, nullptr, path, "", nullptr);
    if (!file) posix::close_fd(fd);
    return file;
}

}  // namespace

WinFileRaw::WinFileRaw(int fd, OpenCounter* counter, const char* path, const char* source, const FileMeta* meta)
    : m_fd(fd), m_counter(counter), m_path(path ? path : ""), m_source(source ? source : ""), m_meta(meta) {}

// The counter is notified only after the descriptor is closed; files made by wrap have no counter
// and skip this step.
WinFileRaw::~WinFileRaw() {
    posix::close_fd(m_fd);
    m_fd = -1;
    if (m_counter) m_counter->closed();
}

WinFileRaw* WinFileRaw::create_rewrite(const char* path) {
    const int fd = posix::open_write(path, true);
    if (fd < 0) {
        log_system_error(path, "CreateFile(REWRITE)");
        return nullptr;
    }
    return wrap(fd, path);
}

WinFileRaw* WinFileRaw::create_append(const char* path) {
    const int fd = posix::open_write(path, false);
    if (fd < 0) {
        log_system_error(path, "CreateFile(APPEND)");
        return nullptr;
    }
    // A failed seek to the end is logged, but the file is still returned, left where open_write
    // positioned it.
    if (::lseek(fd, 0, SEEK_END) < 0) log_system_error(path, "SetFilePointerEx(END)");
    return wrap(fd, path);
}

std::uint64_t WinFileRaw::read_logged(void* dst, std::uint64_t n, std::int64_t offset) {
    int error = 0;
    const std::uint64_t done = offset < 0 ? posix::read_all(m_fd, dst, n, &error)
                                          : posix::read_all_at(m_fd, dst, n, static_cast<std::uint64_t>(offset), &error);
    // Zero-fills the tail after a short read or an error, so dst never keeps stale bytes: with
    // done 10 and n 16, bytes 10 to 15 become zero.
    if (done < n) std::memset(static_cast<char*>(dst) + done, 0, n - done);
    if (error) log_system_error_code(error, name(), "ReadFile(%llu)", static_cast<unsigned long long>(n));
    return done;
}

std::uint64_t WinFileRaw::read(void* dst, std::uint64_t n) { return read_logged(dst, n, -1); }

std::uint64_t WinFileRaw::write(const void* src, std::uint64_t n) {
    int error = 0;
    const std::uint64_t done = posix::write_all(m_fd, src, n, &error);
    if (error) log_system_error_code(error, name(), "WriteFile(%llu)", static_cast<unsigned long long>(n));
    return done;
}

std::uint64_t WinFileRaw::tell() const {
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    // On failure this returns 0, which a caller cannot tell apart from a real position of 0;
    // size() does the same.
    if (pos < 0) {
        log_system_error(name(), "SetFilePointerEx(+0)");
        return 0;
    }
    return static_cast<std::uint64_t>(pos);
}

bool WinFileRaw::seek(std::uint64_t position) {
    // off_t is signed, so positions above INT64_MAX cannot reach lseek; they fail with EINVAL and
    // are logged like a refusal from the system.
    if (position > static_cast<std::uint64_t>(INT64_MAX)) {
        log_system_error_code(EINVAL, name(), "SetFilePointerEx(%lld)", static_cast<long long>(position));
        return false;
    }
    if (::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        log_system_error(name(), "SetFilePointerEx(%lld)", static_cast<long long>(position));
        return false;
    }
    return true;
}

std::uint64_t WinFileRaw::size() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        log_system_error(name(), "GetFileSizeEx()");
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

void WinFileRaw::close() { end_pooled(this); }

bool WinFileRaw::get_meta_string(const char* key, const char** out) const {
    return kovfs::get_meta_string(m_meta, key, out);
}
bool WinFileRaw::get_meta_float(const char* key, double* out) const { return kovfs::get_meta_float(m_meta, key, out); }
bool WinFileRaw::get_meta_int(const char* key, std::int64_t* out) const {
    return kovfs::get_meta_int(m_meta, key, out);
}

}  // namespace kovfs
