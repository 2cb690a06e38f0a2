// Opening files by real path, and the free functions on open files.

#include <atomic>

#include "ko/Log.h"
#include "kovfs/IFile.h"
#include "kovfs/RealPathEntries.h"
#include "kovfs/drivers/OpenRead.h"
#include "kovfs/drivers/WinFileRaw.h"

namespace kovfs {

namespace {
// Read with acquire after a release store, so an observer set up before set_open_observer is seen
// complete by the thread that opens.
std::atomic<IOpenObserver*> g_observer{nullptr};
}

void set_open_observer(IOpenObserver* observer) { g_observer.store(observer, std::memory_order_release); }
IOpenObserver* open_observer() { return g_observer.load(std::memory_order_acquire); }

// Only OPEN_READ passes through the observer; a null path or an unknown mode gives null.
IFile* open_real_file(const char* path, int mode, bool quiet) {
    IFile* file = nullptr;
    if (path) {
        switch (mode) {
            case OPEN_READ:
                file = open_mapped_or_ro(path, path, "", nullptr, nullptr);
                if (file) {
                    // Whatever the observer returns becomes the result in place of the opened
                    // file.
                    if (IOpenObserver* observer = open_observer()) file = observer->on_file_open(path, file);
                }
                break;
            case OPEN_REWRITE:
                file = WinFileRaw::create_rewrite(path);
                break;
            case OPEN_APPEND:
                file = WinFileRaw::create_append(path);
                break;
            default:
                break;
        }
    }
    // detail::open_read passes quiet, so only failed rewrites and appends reach the log.
    if (!file && !quiet) detail::log_open_failure(path);
    return file;
}

namespace detail {
void log_open_failure(const char* path) {
    ko::log("VIDADIDADURU", ko::LOG_ERROR, "Can't open file '%s' from real path fs.", path);
}

IFile* open_read(const char* path) { return open_real_file(path, OPEN_READ, true); }
IFile* open_rewrite(const char* path) { return open_real_file(path, OPEN_REWRITE, false); }
IFile* open_append(const char* path) { return open_real_file(path, OPEN_APPEND, false); }
}  // namespace detail

}  // namespace kovfs

std::uint64_t VFS_write(kovfs::IFile* file, const void* data, std::uint64_t n) {
    // A null file is logged and counts as nothing written; otherwise the count is whatever the
    // file's own write returns.
    if (!file) {
        ko::log("VFS", ko::LOG_ERROR, "%s", "VFS_write(NULL)");
        return 0;
    }
    return file->write(data, n);
}

void VFS_close(kovfs::IFile* file) {
    if (file) file->close();
}
