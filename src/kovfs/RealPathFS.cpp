/*
 * Fills the real-path table with POSIX implementations that stat or list the path directly. A
 * failed stat becomes false, 0 or an empty result rather than an error. The VFS_ functions at the
 * end call through real_path_fs, so replacing an entry redirects them too.
 */
#include "kovfs/RealPathFS.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ko/Allocator.h"
#include "kovfs/PosixIo.h"
#include "kovfs/RealPathEntries.h"

namespace kovfs {

namespace detail {

namespace {

bool stat_path(const char* path, struct stat* st) { return path && ::stat(path, st) == 0; }

// Listing shows regular files and directories; anything else counts as a
// system entry and is left out. Links are judged by what they point at.
bool listed(int dirfd, const struct dirent* e) {
    // d_type spares a stat for the common cases; links, and file systems that report DT_UNKNOWN,
    // need fstatat, which follows links.
    if (e->d_type == DT_REG || e->d_type == DT_DIR) return true;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return false;
    struct stat st;
    if (::fstatat(dirfd, e->d_name, &st, 0) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

}  // namespace

bool exists(const char* path) {
    struct stat st;
    return stat_path(path, &st);
}

int is_dir(const char* path) {
    struct stat st;
    return stat_path(path, &st) && S_ISDIR(st.st_mode) ? kDirectoryAttribute : 0;
}

std::int32_t get_type(const char* path) {
    struct stat st;
    if (!stat_path(path, &st)) return ENTRY_NONE;
    return S_ISDIR(st.st_mode) ? ENTRY_DIRECTORY : ENTRY_FILE;
}

bool list_dir(const char* dir, ListDirCallback callback, void* user) {
    if (!dir) return false;
    // An empty dir lists the current directory, yet callbacks still receive dir as given, the
    // empty string.
    DIR* d = ::opendir(*dir ? dir : ".");
    if (!d) return false;
    const int fd = ::dirfd(d);
    for (;;) {
        errno = 0;
        const struct dirent* e = ::readdir(d);
        if (!e) break;
        // A null callback still walks the whole listing and reports success.
        if (listed(fd, e) && callback) callback(user, dir, e->d_name);
    }
    ::closedir(d);
    return true;
}

bool make_dirs(const char* path) { return posix::make_dirs(path); }

bool remove(const char* path) {
    if (!path) return false;
    struct stat st;
    // lstat is used, so a link to a directory is unlinked rather than removed with rmdir. When
    // lstat fails, rmdir is tried and its result is the answer.
    if (::lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return ::rmdir(path) == 0;
    return ::unlink(path) == 0;
}

std::int64_t mtime(const char* path) {
    struct stat st;
    return stat_path(path, &st) ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
}

std::uint64_t file_size(const char* path) {
    struct stat st;
    return stat_path(path, &st) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void stat(const char* path, FileStat* out) {
    if (!out) return;
    *out = FileStat{};
    struct stat st;
    if (!stat_path(path, &st)) return;
    const bool directory = S_ISDIR(st.st_mode);
    out->type = directory ? ENTRY_DIRECTORY : ENTRY_FILE;
    out->size = directory ? 0 : static_cast<std::uint64_t>(st.st_size);
    out->mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

void list_drives(ListDrivesCallback callback, void* user) {
    // Static, so the pointer handed to the callback stays valid after the call.
    static const DriveInfo root{"/", "/"};
    if (callback) callback(user, &root);
}

}  // namespace detail

// Positional aggregate: the order of these entries must match the order of the fields of
// RealPathFS.
RealPathFS real_path_fs = {
    detail::open_read,
    detail::open_rewrite,
    detail::open_append,
    detail::exists,
    detail::is_dir,
    detail::get_type,
    detail::list_dir,
    detail::make_dirs,
    detail::remove,
    detail::mtime,
    detail::file_size,
    detail::stat,
    detail::list_drives,
    detail::saved_games_dir,
    detail::temp_dir,
    detail::local_app_data_dir,
    detail::full_path_or_current_dir,
    detail::full_path,
};

}  // namespace kovfs

namespace {
// VFS_root_path hands this out as a mutable char*, so every caller shares and may change this one
// 256-byte array.
char g_root_path[256] = "./";
}

bool VFS_exists(const char* path) { return kovfs::real_path_fs.exists(path); }
int VFS_is_dir(const char* path) { return kovfs::real_path_fs.is_dir(path); }
void VFS_stat(const char* path, kovfs::FileStat* out) { kovfs::real_path_fs.stat(path, out); }
kovfs::IFile* VFS_open_rewrite(const char* path) { return kovfs::real_path_fs.open_rewrite(path); }
char* VFS_root_path() { return g_root_path; }
