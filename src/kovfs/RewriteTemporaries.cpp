#include "kovfs/RewriteTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

namespace kovfs::detail {

namespace {

constexpr std::string_view kPrefix = ".kovsave-";
constexpr std::string_view kSuffix = ".tmp";

// digits as printed by "%u" or "%ld": decimal, without sign or leading zero,
// at most max.
bool parseDecimal(std::string_view digits, unsigned long long max, unsigned long long& value) {
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1)) return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max;
}

// The writer's process id in a name of exactly the form temporaryName
// gives; 0 for any other name.
pid_t writerOf(std::string_view name) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return 0;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = name.find('-');
    unsigned long long pid = 0;
    unsigned long long number = 0;
    if (dash == std::string_view::npos || !parseDecimal(name.substr(0, dash), INT_MAX, pid) ||
        !parseDecimal(name.substr(dash + 1), UINT_MAX, number))
        return 0;
    return static_cast<pid_t>(pid);
}

// A process with this id exists here (also one this process may not signal).
bool processExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entry name of the directory dir when it is an abandoned
// temporary file of user whose writer's process is gone.
void removeIfAbandoned(int dir, const char* name, uid_t user) {
    struct stat listed;
    if (::fstatat(dir, name, &listed, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(listed.st_mode) || listed.st_uid != user || listed.st_nlink != 1) return;
    const int file = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return;
    struct stat opened;
    struct stat current;
    const bool held = ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held && ::fstat(file, &opened) == 0 && sameFile(opened, listed) &&
        ::fstatat(dir, name, &current, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(current, opened))
        ::unlinkat(dir, name, 0);
    ::close(file);
}

}  // namespace

ko::string temporaryName(const ko::string& directory) {
    static std::atomic<unsigned> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, ".kovsave-%ld-%u.tmp", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    return directory + name;
}

void lockTemporary(int descriptor) noexcept {
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
    }
}

void removeAbandonedTemporaries(const ko::string& directory) noexcept {
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t writer = writerOf(entry->d_name);
        if (writer > 0 && !processExists(writer)) removeIfAbandoned(dir, entry->d_name, user);
    }
    ::closedir(listing);
}

}  // namespace kovfs::detail
