/*
 * Opens a host file read-only, choosing by size between a memory-mapped file and one loaded on
 * first read.
 */
#include "kovfs/drivers/OpenRead.h"

#include "kovfs/MappedFileBuffer.h"
#include "kovfs/PosixIo.h"
#include "kovfs/drivers/FSMappedFile.h"
#include "kovfs/drivers/WinFileRO.h"

namespace kovfs {

// Example: a 3,000,000-byte file is mapped and a 1,000-byte file is loaded into memory. The value
// is not const, so it can be changed at run time.
std::uint64_t map_size_threshold = 2012000;

IFile* open_mapped_or_ro(const char* path, const char* name, const char* source, const FileMeta* meta,
                         OpenCounter* counter) {
    std::uint64_t size = 0;
    const int fd = posix::open_read(path, &size);
    if (fd < 0) return nullptr;

    IFile* file = nullptr;
    if (size >= map_size_threshold) {
        if (BufferPtr<MappedFileBuffer> mapping = MappedFileBuffer::create(fd, size)) {
            // The mapping owns fd now; releasing it closes the file.
            file = make_pooled<FSMappedFile>(BufferPtr<>(std::move(mapping)), counter, name, source, meta);
            if (!file) return nullptr;
        }
    }
    // Also reached when mapping fails, so the same fd falls back to a loaded file.
    if (!file) {
        file = make_pooled<WinFileRO>(fd, counter, name, source, meta, size);
        if (!file) {
            posix::close_fd(fd);
            return nullptr;
        }
    }
    // Counted only once a file exists, so a failed open leaves the count as it was.
    if (counter) counter->opened();
    return file;
}

}  // namespace kovfs
