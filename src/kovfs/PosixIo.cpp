/*
 * Wraps open, read, write, close and mkdir so callers get whole transfers or an errno. Each call
 * retries on EINTR, large transfers go in kChunk pieces, and opens set O_CLOEXEC.
 */
#include "kovfs/PosixIo.h"

#include "ko/Allocator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovfs::posix {

namespace {
// Linux moves at most about 2 GiB per call; stay below it.
constexpr std::uint64_t kChunk = 1ull << 30;
}  // namespace

int open_write(const char* path, bool truncate) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO with no reader; it is cleared again just
    // below.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    if (truncate) flags |= O_TRUNC;
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Non-blocking only for the open itself: writes must complete.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
        // close may overwrite errno, so the fcntl error is saved and put back.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int open_read(const char* path, std::uint64_t* size) {
    *size = 0;
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // fstat works on the opened descriptor, so the reported size belongs to the file actually
    // opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

std::uint64_t write_all(int fd, const void* src, std::uint64_t n, int* error) {
    *error = 0;
    const char* p = static_cast<const char*>(src);
    std::uint64_t done = 0;
    while (done < n) {
        const ssize_t r = ::write(fd, p + done, static_cast<size_t>(std::min(n - done, kChunk)));
        if (r < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            break;
        }
        // A write that moves nothing would loop forever, so it ends the loop as EIO.
        if (r == 0) {
            *error = EIO;
            break;
        }
        done += static_cast<std::uint64_t>(r);
    }
    return done;
}

namespace {

// offset < 0: at the descriptor's position.
std::uint64_t read_loop(int fd, void* dst, std::uint64_t n, std::int64_t offset, int* error) {
    *error = 0;
    char* p = static_cast<char*>(dst);
    std::uint64_t done = 0;
    while (done < n) {
        const size_t chunk = static_cast<size_t>(std::min(n - done, kChunk));
        const ssize_t r = offset < 0 ? ::read(fd, p + done, chunk)
                                     : ::pread(fd, p + done, chunk, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            break;
        }
        // 0 is end of file: the count falls short with *error still 0.
        if (r == 0) break;
        done += static_cast<std::uint64_t>(r);
    }
    return done;
}

}  // namespace

std::uint64_t read_all(int fd, void* dst, std::uint64_t n, int* error) { return read_loop(fd, dst, n, -1, error); }

std::uint64_t read_all_at(int fd, void* dst, std::uint64_t n, std::uint64_t offset, int* error) {
    // read_loop takes a negative offset to mean the current position, so offsets that would turn
    // negative as int64 are refused.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        *error = EINVAL;
        return 0;
    }
    return read_loop(fd, dst, n, static_cast<std::int64_t>(offset), error);
}

void close_fd(int fd) {
    // On Linux the descriptor is gone even when close reports EINTR: never retry.
    if (fd >= 0) ::close(fd);
}

bool make_dirs(const char* path) {
    if (!path || !*path) return false;
    const ko::string p(path);
    // A prefix is made at each '/' and at the end, skipping those ending in a separator: for
    // "a//b" this makes "a" at i=1, skips i=2 because p[1] is '/', then makes "a//b" at i=4.
    for (std::size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        if (p[i - 1] == '/') continue;  // repeated or leading separators
        const ko::string level = p.substr(0, i);
        ::mkdir(level.c_str(), 0777);  // failures show in the final check
    }
    struct stat st;
    // Success rests on this stat alone, so a directory that already existed counts as made.
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kovfs::posix
