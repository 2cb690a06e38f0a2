#pragma once
// The operating system's file system under UTF-8 paths: a table of entry
// points (which a caller may redirect) and the VFS_ free functions that go
// through it or act on an open file.
//
// Nothing here throws: opens return null, predicates false, sizes 0, and
// failures are logged.

#include <cstdint>

#include "kovfs/FileStat.h"

namespace kovfs {

class IFile;
class IBuffer;

// One logical drive: display name and root path. Here there is one: "/".
struct DriveInfo {
    const char* name;
    const char* root;
};

using ListDirCallback = void (*)(void* user, const char* dir, const char* name);
using ListDrivesCallback = void (*)(void* user, const DriveInfo* drive);

// Size of the output buffers of the folder entries.
constexpr int kFolderBufferSize = 256;

struct RealPathFS {
    IFile* (*open_read)(const char* path);     // quiet: a failure logs nothing
    IFile* (*open_rewrite)(const char* path);  // creates or truncates
    IFile* (*open_append)(const char* path);   // opens or creates, positioned at the end
    bool (*exists)(const char* path);
    int (*is_dir)(const char* path);           // non-zero for a directory
    std::int32_t (*get_type)(const char* path);  // EntryType; ENTRY_NONE when missing
    bool (*list_dir)(const char* dir, ListDirCallback callback, void* user);
    bool (*make_dirs)(const char* path);
    bool (*remove)(const char* path);
    std::int64_t (*mtime)(const char* path);
    std::uint64_t (*file_size)(const char* path);
    void (*stat)(const char* path, FileStat* out);
    void (*list_drives)(ListDrivesCallback callback, void* user);
    void (*saved_games_dir)(char out[kFolderBufferSize]);
    void (*temp_dir)(char out[kFolderBufferSize]);
    void (*local_app_data_dir)(char out[kFolderBufferSize]);
    void (*full_path_or_current_dir)(const char* path, char out[kFolderBufferSize]);
    bool (*full_path)(char* out, std::int32_t out_size, const char* path);
};

// The process-wide table; its entries may be replaced.
extern RealPathFS real_path_fs;

enum OpenMode : int {
    OPEN_READ = 0,
    OPEN_REWRITE = 1,
    OPEN_APPEND = 2,
};

// The common open of the table's open entries. Unless quiet, a failure logs
// "Can't open file '%s' from real path fs.".
IFile* open_real_file(const char* path, int mode, bool quiet);

// Sees every file opened for reading by real path (and may replace it), and
// the whole buffer of every file the mount manager opens.
class IOpenObserver {
public:
    virtual ~IOpenObserver() = default;
    virtual IFile* on_file_open(const char* path, IFile* file) = 0;
    virtual void on_buffer(const char* path, IBuffer* buffer, const char* source) = 0;
};

void set_open_observer(IOpenObserver* observer);
IOpenObserver* open_observer();

}  // namespace kovfs

kovfs::IFile* VFS_open_rewrite(const char* path);
bool VFS_exists(const char* path);
int VFS_is_dir(const char* path);
void VFS_stat(const char* path, kovfs::FileStat* out);
// Writes every byte it can; returns the count written. A null file logs
// "VFS_write(NULL)" and returns 0.
std::uint64_t VFS_write(kovfs::IFile* file, const void* data, std::uint64_t n);
void VFS_close(kovfs::IFile* file);
// "./", the root that empty mount sources stand for.
char* VFS_root_path();
