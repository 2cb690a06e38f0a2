#pragma once
// Thin, complete-or-report wrappers over POSIX file calls.

#include <cstdint>

namespace kovfs::posix {

// Opens for writing, creating the file (mode 0666 before the umask); with
// truncate the file is emptied. Never blocks on a FIFO without a reader
// (fails with ENXIO instead). Returns the descriptor or -1 with errno set.
int open_write(const char* path, bool truncate);

// Opens an existing regular file for reading without blocking; anything
// else (directory, FIFO, device) is refused with errno EINVAL. Returns the
// descriptor and its size, or -1.
int open_read(const char* path, std::uint64_t* size);

// Move every byte, retrying interrupted and partial calls. Return the count
// moved; when it falls short, *error holds the errno (0 at end of file).
std::uint64_t write_all(int fd, const void* src, std::uint64_t n, int* error);
std::uint64_t read_all(int fd, void* dst, std::uint64_t n, int* error);
// The same at a file offset, leaving the descriptor's position alone.
std::uint64_t read_all_at(int fd, void* dst, std::uint64_t n, std::uint64_t offset, int* error);

void close_fd(int fd);

// Creates every missing level of path; true when a directory stands there.
bool make_dirs(const char* path);

}  // namespace kovfs::posix
