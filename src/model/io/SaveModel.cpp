// RootNode::save: the writer of the version produces the whole file in
// memory; the bytes go to a temporary file beside the target, which replaces
// the target only when every byte is written and the file is closed. A
// refused or failed save leaves an existing file as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "ko/Exception.h"
#include "kovfs/FileHolder.h"
#include "kovfs/RealPathFS.h"
#include "model/RootNode.h"
#include "model/io/ClassWriterFactory.h"

namespace model {

namespace {

[[noreturn]] void fail(const char* what, const char* path) {
    ko::string message = what;
    message += path;
    KO_THROW(std::move(message));
}

// The file that is replaced: the end of a chain of symbolic links, so that
// saving through a link updates the file it names; the path itself otherwise.
ko::string replacedFile(const char* path) {
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path, nullptr)) {
            ko::string target = resolved;
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// A name for the temporary file in the directory of target that no entry has yet.
ko::string temporaryName(const ko::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const ko::string dir = slash == ko::string::npos ? ko::string() : target.substr(0, slash + 1);
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, ".kovsave-%ld-%u.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1, std::memory_order_relaxed));
        ko::string candidate = dir + name;
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

// Removes the temporary file unless it has been renamed.
class TemporaryFile {
public:
    explicit TemporaryFile(ko::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    const char* path() const noexcept { return m_path.c_str(); }
    void release() noexcept { m_path.clear(); }

private:
    ko::string m_path;
};

}  // namespace

void RootNode::save(const char* path, std::uint16_t version) {
    if (!path) KO_THROW("Can't save: the path isn't set.");
    const std::unique_ptr<IClassWriter> writer = createClassWriter(version);
    if (!writer) {
        char message[64];
        std::snprintf(message, sizeof message, "Unsupported version %d", static_cast<int>(version));
        KO_THROW(message);
    }
    ko::vector<char> bytes;
    writer->write(*this, bytes);

    const ko::string target = replacedFile(path);
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail("Can't open ", path);

    TemporaryFile temporary(temporaryName(target));
    {
        kovfs::FileHolder file(VFS_open_rewrite(temporary.path()));
        if (!file) fail("Can't open ", path);
        const std::uint64_t written = VFS_write(file.get(), bytes.data(), bytes.size());
        if (written != bytes.size()) fail("Can't write ", path);
    }
    // The new file keeps the permissions of the one it replaces.
    if (exists) ::chmod(temporary.path(), existing.st_mode & 07777);
    if (std::rename(temporary.path(), target.c_str()) != 0) fail("Can't write ", path);
    temporary.release();
}

}  // namespace model
