/*
 * Mounts a real directory by walking its whole tree once in the constructor: scan_dir lists each
 * directory and scan_entry records every file and directory as an Entry, recursing into
 * subdirectories. A Scan carries the device/inode pairs of the current path and of every directory
 * visited, which stops link cycles and repeated subtrees. After the walk, the source's
 * ".metadata.json" is parsed into per-file metadata. stat and open then find entries by index.
 */
#include "kovfs/drivers/FSDriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <dirent.h>
#include <sys/stat.h>

#include "ko/Log.h"
#include "ko/Path.h"
#include "kovfs/MappedFileBuffer.h"
#include "kovfs/PathJoin.h"
#include "kovfs/RealPathFS.h"
#include "kovfs/drivers/OpenRead.h"

namespace kovfs {

namespace {

constexpr const char* kMetadataName = ".metadata.json";

// The entry's type, following links; ENTRY_NONE for anything but regular
// files and directories.
std::int32_t entry_type(int dirfd, const struct dirent* e) {
    // d_type answers most entries directly. Links, and filesystems that report DT_UNKNOWN, fall
    // back to fstatat, which follows the link, so a link to a directory counts as a directory and
    // a broken link as ENTRY_NONE.
    if (e->d_type == DT_REG) return ENTRY_FILE;
    if (e->d_type == DT_DIR) return ENTRY_DIRECTORY;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return ENTRY_NONE;
    struct stat st;
    if (::fstatat(dirfd, e->d_name, &st, 0) != 0) return ENTRY_NONE;
    if (S_ISREG(st.st_mode)) return ENTRY_FILE;
    if (S_ISDIR(st.st_mode)) return ENTRY_DIRECTORY;
    return ENTRY_NONE;
}

// dir and name joined with '/', an empty dir left out.
void join_real(std::string_view dir, std::string_view name, ko::StackString& out) {
    out.clear();
    if (!dir.empty()) out.append(dir.data(), dir.size());
    // The separator goes only between two non-empty parts: ("", "a") gives "a" and ("src", "a")
    // gives "src/a".
    if (!dir.empty() && !name.empty()) out.push_back('/');
    if (!name.empty()) out.append(name.data(), name.size());
}

}  // namespace

bool scan_dir(const char* dir, ScanFn fn, void* user) {
    if (!dir) return false;
    DIR* d = ::opendir(*dir ? dir : ".");
    if (!d) return false;
    const int fd = ::dirfd(d);
    ko::vector<std::pair<ko::string, std::int32_t>> found;
    // Names are collected and the stream closed before any callback runs. The recursion through
    // scan_entry therefore keeps at most one directory stream open at a time, and it sees names in
    // sorted order.
    while (const struct dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == ".." || name == kMetadataName) continue;
        const std::int32_t type = entry_type(fd, e);
        if (type == ENTRY_NONE) continue;
        if (name.find('\\') != std::string_view::npos) {
            ko::log("VIDADIDADURU", ko::LOG_WARNING, "Skipping '%s' in '%s': its name holds a backslash.", e->d_name,
                    dir);
            continue;
        }
        found.emplace_back(ko::string(name), type);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, type] : found) fn(user, dir, name.c_str(), type);
    return true;
}

// The state of one tree scan: the driver, the real path of the source, the
// directories on the current path and every directory scanned (device and
// inode). Each real directory is scanned once, so links cannot multiply the
// work: a link into the source's own tree is never followed (that directory
// is scanned through its own path), and a link to a directory outside it is
// followed the first time only.
struct FSDriver::Scan {
    FSDriver* driver;
    ko::string source_real;
    ko::vector<std::pair<dev_t, ino_t>> path;
    absl::flat_hash_set<std::pair<dev_t, ino_t>> scanned;
};

namespace {

// Whether the link at path resolves into the directory tree at root (a
// resolved real path).
bool links_into(const char* path, std::string_view root) {
    struct stat st;
    // A path that is not itself a link never counts as leading inside. An empty root, which occurs
    // when realpath of the source failed, turns this check off.
    if (root.empty() || ::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) return false;
    const std::string_view target(resolved);
    const bool inside = target.substr(0, root.size()) == root &&
                        (target.size() == root.size() || root.back() == '/' || target[root.size()] == '/');
    std::free(resolved);
    return inside;
}

}  // namespace

IDriver* FSDriver::create(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                          const char* tag, char*, std::uint64_t, bool* exclusive) {
    *exclusive = false;
    // An empty source path is the current directory.
    if (!source_path || !VFS_is_dir(*source_path ? source_path : ".")) return nullptr;
    return new FSDriver(id, source, source_path, mount_point, tag);
}

FSDriver::FSDriver(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                   const char* tag)
    : IDriver(id, source, source_path, mount_point, tag) {
    m_entries.reserve(64);
    Scan scan{this, {}, {}, {}};
    // The root's device and inode are recorded before the walk, so a link back to the source root
    // is caught as part of the current path.
    const char* const root = *this->source_path() ? this->source_path() : ".";
    if (char* resolved = ::realpath(root, nullptr)) {
        scan.source_real = resolved;
        std::free(resolved);
    }
    struct stat st;
    if (::stat(root, &st) == 0) {
        scan.path.emplace_back(st.st_dev, st.st_ino);
        scan.scanned.emplace(st.st_dev, st.st_ino);
    }
    scan_dir(this->source_path(), &FSDriver::scan_entry, &scan);
    load_metadata();
}

void FSDriver::scan_entry(void* user, const char* dir, const char* name, std::int32_t type) {
    Scan& scan = *static_cast<Scan*>(user);
    FSDriver& driver = *scan.driver;

    ko::StackStringBuf<256> real;
    join_real(dir, name, real);
    std::pair<dev_t, ino_t> node{};
    if (type == ENTRY_DIRECTORY) {
        struct stat st;
        if (::stat(real.c_str(), &st) != 0) return;
        node = {st.st_dev, st.st_ino};
        // A directory already on the current path would recurse without end. One reached through a
        // link into the source tree would list the same files a second time under another name.
        if (std::find(scan.path.begin(), scan.path.end(), node) != scan.path.end() ||
            links_into(real.c_str(), scan.source_real)) {
            ko::log("VIDADIDADURU", ko::LOG_WARNING, "Skipping '%s': it leads back into the tree being mounted.",
                    real.c_str());
            return;
        }
        // A directory outside the tree that is reached through a second link is listed only under
        // the first path that reached it.
        if (!scan.scanned.insert(node).second) {
            ko::log("VIDADIDADURU", ko::LOG_WARNING,
                    "Skipping '%s': the directory it leads to is scanned already.",
                    real.c_str());
            return;
        }
    }

    const std::string_view source = driver.source_path();
    // real starts with the source path, so cutting that off leaves the part below it. Source
    // "assets" with real "assets/ui" gives "/ui", which is joined to mount "data" as "data//ui"
    // before normalisation.
    const std::string_view rel = real.size() > source.size() ? real.view().substr(source.size()) : std::string_view();
    ko::StackStringBuf<512> virt;
    join_real(driver.mount_point(), rel, virt);

    Entry& e = driver.m_entries.emplace_back();
    ko::normalizePath(virt.view(), false, e.vfs_path);
    e.real_path.assign(real.view());
    if (type == ENTRY_DIRECTORY) {
        e.vfs_path.trimTrailingSeparators();
        e.real_path.trimTrailingSeparators();
    }
    ko::toLowerUtf8(e.vfs_path.view(), e.lower_path);
    e.type = type;

    if (type == ENTRY_DIRECTORY) {
        // The entry list may grow while the directory is scanned.
        const ko::string below(e.real_path.view());
        scan.path.push_back(node);
        scan_dir(below.c_str(), &FSDriver::scan_entry, &scan);
        scan.path.pop_back();
    }
}

void FSDriver::load_metadata() {
    const ko::string path = join_path(source_path(), kMetadataName);
    bool opened = false;
    BufferPtr<MappedFileBuffer> file = map_file(path.c_str(), &opened);
    if (!file || file->size() == 0 || !file->data()) return;
    check_metadata_size(file->size());
    // The text is copied and the mapping released before parsing, so the parser gets a terminated
    // string and the file does not stay mapped.
    const ko::string text(reinterpret_cast<const char*>(file->data()), static_cast<std::size_t>(file->size()));
    file = nullptr;
    parse_metadata_json(text.c_str(), m_metadata);
}

void FSDriver::for_each_entry(EntryFn fn, void* user) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        fn(user, i, e.lower_path.c_str(), e.vfs_path.c_str(), e.type);
    }
}

void FSDriver::stat(std::uint64_t index, FileStat* out) {
    const Entry& e = m_entries.at(index);
    FileStat real;
    // Size and time are read from disk on each call, so they follow changes made after the scan;
    // directories report size 0.
    VFS_stat(e.real_path.c_str(), &real);
    out->size = e.type == ENTRY_DIRECTORY ? 0 : real.size;
    out->mtime = real.mtime;
    out->type = e.type;
}

IFile* FSDriver::open(std::uint64_t index) {
    const Entry& e = m_entries.at(index);
    if (e.type == ENTRY_DIRECTORY) return nullptr;
    // Metadata is looked up by the entry's real path; a file with no metadata gets null.
    const auto found = m_metadata.find(e.real_path.view());
    const FileMeta* meta = found == m_metadata.end() ? nullptr : &found->second;
    return open_mapped_or_ro(e.real_path.c_str(), e.real_path.c_str(), source_path(), meta, &open_files());
}

}  // namespace kovfs
