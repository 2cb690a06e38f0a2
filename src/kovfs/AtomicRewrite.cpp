#include "kovfs/AtomicRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "kovfs/RealPathEntries.h"
#include "kovfs/RealPathFS.h"
#include "kovfs/RewriteTemporaries.h"
#include "kovfs/SystemError.h"
#include "kovfs/drivers/FilePool.h"
#include "kovfs/drivers/WinFileRaw.h"

namespace kovfs {

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

// The directory part of path with its final '/', or "" when it has none.
ko::string directoryPart(const ko::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == ko::string::npos ? ko::string() : path.substr(0, slash + 1);
}

// The file that path names once every symbolic link at its end is followed,
// existing or not (the end of a dangling link); false for a chain that does
// not end (a loop) or a link that cannot be read.
bool followLinks(const char* path, ko::string& out) {
    ko::string current = path;
    ko::string link;
    for (int i = 0; i <= kMaxLinks; ++i) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = std::move(current);
            return true;
        }
        link.resize(PATH_MAX);
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(n));
        current = link[0] == '/' ? link : directoryPart(current) + link;
    }
    return false;
}

// Unnamed files are given a name through their entry in /proc.
bool canNameUnnamedFiles() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// File systems without unnamed files refuse them with one of these.
bool unnamedFilesUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int closeChecked(int descriptor) {
    return descriptor >= 0 ? ::close(descriptor) : 0;
}

}  // namespace

AtomicRewrite::~AtomicRewrite() { discard(); }

bool AtomicRewrite::open(const char* path) {
    discard();
    if (!path) path = "";
    m_path = path;
    // What the path opens decides. The text of its links tells where that
    // file is named, and is taken only where it names that very file: a link
    // in /proc/self/fd reads "pipe:[N]" for a pipe and "<path> (deleted)"
    // for a deleted file.
    struct stat opened;
    const bool exists = ::stat(path, &opened) == 0;
    ko::string target;
    if ((exists ? S_ISREG(opened.st_mode) : errno == ENOENT) && followLinks(path, target) && !target.empty() &&
        target.back() != '/') {
        struct stat named;
        if (::stat(target.c_str(), &named) == 0) {
            if (exists && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
                return openReplacement(path, target, &named);
        } else if (!exists && errno == ENOENT) {
            return openReplacement(path, target, nullptr);
        }
    }
    // Not a regular file, nothing that could become one, or a file that no
    // path names: in place, with the refusals of the open.
    m_file = VFS_open_rewrite(path);
    return m_file != nullptr;
}

bool AtomicRewrite::openReplacement(const char* path, const ko::string& target, const struct stat* existing) {
    if (existing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        log_system_error(path, "CreateFile(REWRITE)");
        detail::log_open_failure(path);
        return false;
    }
    const mode_t mode = existing ? (existing->st_mode & 07777) : 0666;
    const ko::string directory = directoryPart(target);
    m_directory = directory.empty() ? ko::string(".") : directory;

    int descriptor = -1;
    if (canNameUnnamedFiles()) {
        do {
            descriptor = ::open(m_directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        } while (descriptor < 0 && errno == EINTR);
    }
    if (descriptor < 0 && (!canNameUnnamedFiles() || unnamedFilesUnsupported(errno))) {
        // Only a directory without unnamed files holds the named temporary
        // files of writers killed while they wrote, so only a save that
        // names its own looks for them: a directory of many entries costs a
        // save nothing where unnamed files work.
        detail::removeAbandonedTemporaries(m_directory);
        for (;;) {
            ko::string name = detail::temporaryName(directory);
            descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (descriptor >= 0) {
                m_temporary = std::move(name);
                break;
            }
            if (errno != EEXIST && errno != EINTR) break;
        }
    }
    if (descriptor < 0) {
        log_system_error(path, "CreateFile(REWRITE)");
        detail::log_open_failure(path);
        return false;
    }
    detail::lockTemporary(descriptor);
    m_descriptor = descriptor;
    m_target = target;
    if (existing) {
        // Where the caller may: the owner and group of the file replaced
        // (changing them clears the set-id bits, which the mode restores).
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            (void)!::fchown(descriptor, existing->st_uid, existing->st_gid);
        (void)!::fchmod(descriptor, mode);
    }
    const int writer = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (writer >= 0) m_file = make_pooled<WinFileRaw>(writer, nullptr, path, "", nullptr);
    if (!m_file) {
        if (writer < 0) log_system_error(path, "CreateFile(REWRITE)");
        detail::log_open_failure(path);
        discard();
        return false;
    }
    return true;
}

bool AtomicRewrite::commit() {
    if (!m_file) return false;
    if (m_descriptor < 0) {
        // Written in place.
        VFS_close(std::exchange(m_file, nullptr));
        return true;
    }
    const char* path = m_path.c_str();
    bool done = ::fsync(m_descriptor) == 0;
    if (!done) log_system_error(path, "fsync");
    VFS_close(std::exchange(m_file, nullptr));
    if (done && m_temporary.empty()) done = nameTemporary();
    if (closeChecked(std::exchange(m_descriptor, -1)) != 0 && done) {
        log_system_error(path, "close");
        done = false;
    }
    if (done && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        log_system_error(path, "rename");
        done = false;
    }
    if (!done) {
        discard();
        return false;
    }
    m_temporary.clear();
    // The new entry reaches the device with its directory. A directory this
    // process may not read cannot be flushed from here; a file system that
    // cannot flush directories refuses with EINVAL.
    const int directory = ::open(m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return true;
    const bool flushed = ::fsync(directory) == 0 || errno == EINVAL;
    if (!flushed) log_system_error(path, "fsync(directory)");
    ::close(directory);
    return flushed;
}

bool AtomicRewrite::nameTemporary() {
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", m_descriptor);
    for (;;) {
        ko::string name = detail::temporaryName(directoryPart(m_target));
        if (::linkat(AT_FDCWD, own, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = std::move(name);
            return true;
        }
        if (errno != EEXIST) {
            log_system_error(m_path.c_str(), "linkat");
            return false;
        }
    }
}

void AtomicRewrite::discard() noexcept {
    if (m_file) VFS_close(std::exchange(m_file, nullptr));
    closeChecked(std::exchange(m_descriptor, -1));
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
    m_target.clear();
}

}  // namespace kovfs
