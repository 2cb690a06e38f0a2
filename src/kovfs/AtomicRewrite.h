#pragma once
// Rewriting a file by real path so that, for as long as the path names a
// regular file, it names either the old file or the complete new one: never
// a partly written file, not even after a crash or a kill.
//
// open() refuses what opening the path for rewriting would refuse, and
// treats the path by what that open would open:
//   - a regular file, or a path where nothing exists yet: the new file is
//     written to an unnamed temporary file in the directory of the file the
//     path names (through any chain of symbolic links, a dangling one
//     included), and commit() gives it that name. The new file keeps the
//     permissions (and, where allowed, the owner and group) of the file it
//     replaces; an existing file the caller may not write is refused. On a
//     file system without unnamed files a named temporary file, created
//     exclusively, stands in; it is removed on every failure, and one that
//     a killed process left is removed by a later rewrite in the same
//     directory (RewriteTemporaries.h).
//   - anything else (a character device, a FIFO, a socket, a directory, an
//     empty path), also when reached through a link whose text names no
//     path (a pipe through /dev/stdout or /proc/self/fd), and a regular file
//     that no path names any more (a deleted file held open, through
//     /proc/self/fd): opened for rewriting in place, as VFS_open_rewrite
//     does, with its refusals; such a file is never replaced by a regular
//     one.
// Log lines name the path as the caller gave it.
//
//   AtomicRewrite out;
//   if (!out.open(path)) ...;                       // logged
//   VFS_write(out.file(), data, size);
//   if (!out.commit()) ...;                         // logged; the old file stays
//
// Leaving the scope without commit() discards the new file.

#include <sys/stat.h>

#include "ko/Allocator.h"
#include "kovfs/IFile.h"

namespace kovfs {

class AtomicRewrite {
public:
    AtomicRewrite() = default;
    ~AtomicRewrite();
    AtomicRewrite(const AtomicRewrite&) = delete;
    AtomicRewrite& operator=(const AtomicRewrite&) = delete;

    // False (logged) when the path cannot be opened for rewriting.
    bool open(const char* path);
    // The file to write, after a successful open(); null otherwise.
    IFile* file() const noexcept { return m_file; }
    // Makes what was written the file at the path: flushed to the device,
    // then named, then the directory entry flushed. False (logged) when any
    // step fails; the old file is then left as it was, unless only the final
    // flush of the directory failed.
    bool commit();

private:
    // existing: the file at target, null when there is none.
    bool openReplacement(const char* path, const ko::string& target, const struct stat* existing);
    bool nameTemporary();
    void discard() noexcept;

    IFile* m_file = nullptr;
    ko::string m_path;       // as the caller gave it, for log lines
    ko::string m_target;     // the regular file replaced (empty when writing in place)
    ko::string m_directory;  // the directory of m_target, "." for the current one
    ko::string m_temporary;  // the temporary file's name once it has one
    int m_descriptor = -1;   // the temporary file (m_file writes through a duplicate)
};

}  // namespace kovfs
