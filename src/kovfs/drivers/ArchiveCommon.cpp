/*
 * Implements the pieces both archive readers share: building an entry's paths with a check that it
 * stays below its mount point, naming the archive for a source, and the lazily loading
 * ArchiveFile. An ArchiveFile raises the driver's open counter for its whole life. It loads its
 * content through the derived load() on the first get_buffer() or read(), and keeps that content
 * until it is destroyed.
 */
#include "kovfs/drivers/ArchiveCommon.h"

#include <algorithm>

#include "ko/Log.h"
#include "ko/Path.h"
#include "kovfs/SharedBuffer.h"

namespace kovfs {

namespace {

// True when a normalised path has a ".." segment.
bool has_parent_segment(std::string_view path) {
    // Walks the segments between '/' separators; the bound start <= size also checks the empty
    // segment after a trailing separator. For "a/.." the segments are "a" and "..", so the answer
    // is true; an empty path yields one empty segment and false.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only ASCII A-Z are folded by adding 32; every other byte, including UTF-8 sequences,
        // must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool make_entry_paths(const char* mount_point, std::string_view name, bool directory, const char* archive,
                      EntryPaths& paths) {
    ko::StackStringBuf<256> own;
    // The name normalised on its own serves only the ".." and empty-name checks; the stored paths
    // come from the mount point joined with the name.
    ko::normalizePath(name, false, own);
    const std::string_view mount(mount_point ? mount_point : "");
    ko::StackStringBuf<512> joined;
    joined.assign(mount);
    joined.push_back('/');
    if (!name.empty()) joined.append(name.data(), name.size());
    ko::normalizePath(joined.view(), false, paths.vfs_path);
    if (directory) paths.vfs_path.trimTrailingSeparators();

    // The path must stay below the mount point (its text without the final '/').
    std::string_view base = mount;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    const std::string_view vfs = paths.vfs_path.view();
    // A prefix match alone is not enough: with base "data", "database/x" shares the prefix but
    // fails because the next byte is 'a', not '/'.
    const bool below = vfs.substr(0, base.size()) == base && (vfs.size() == base.size() || vfs[base.size()] == '/');
    if (has_parent_segment(own.view()) || !below) {
        ko::log("VIDADIDADURU", ko::LOG_WARNING, "Skipping entry %.*s of %s: it would lie outside its mount point.",
                static_cast<int>(std::min<std::size_t>(name.size(), 1024)), name.data(), archive ? archive : "");
        return false;
    }
    // A file needs a name of its own.
    if (!directory && own.empty()) return false;
    ko::toLowerUtf8(vfs, paths.lower_path);
    return true;
}

ko::string archive_path_for(std::string_view source, std::string_view extension) {
    // For source "maps.ZIP" and extension "zip", size 8 exceeds 4, byte 4 is '.', and "ZIP"
    // matches ignoring case, so the source comes back unchanged. ".zip" alone (size 4) is too
    // short and gets the extension appended.
    if (source.size() > extension.size() + 1 && source[source.size() - extension.size() - 1] == '.' &&
        ascii_iequal(source.substr(source.size() - extension.size()), extension))
        return ko::string(source);
    return ko::ensureExtension(source, extension);
}

const BufferPtr<>& empty_archive_content() {
    // Made once and never destroyed, so a file ended during exit still finds it.
    static auto* empty = new BufferPtr<>(SharedBuffer::create(0));
    return *empty;
}

ArchiveFile::ArchiveFile(BufferPtr<MappedFileBuffer> archive, std::uint64_t size, OpenCounter* counter,
                         const FileMeta* meta) noexcept
    : m_archive(std::move(archive)), m_size(size), m_counter(counter), m_meta(meta) {
    if (m_counter) m_counter->opened();
}

ArchiveFile::~ArchiveFile() {
    // The buffers are dropped before the counter is lowered, so while the driver still counts this
    // file as open, release_cached_data will not unmap the archive.
    m_content = nullptr;
    m_archive = nullptr;
    if (m_counter) m_counter->closed();
}

BufferPtr<> ArchiveFile::get_buffer() {
    if (!m_content) {
        // Loaded only once: a failed load is replaced by the shared empty buffer and kept, so it
        // is never retried.
        m_content = load();
        if (!m_content) m_content = empty_archive_content();
    }
    return m_content;
}

std::uint64_t ArchiveFile::read(void* dst, std::uint64_t n) {
    const BufferPtr<> content = get_buffer();
    const std::uint64_t loaded = content ? content->size() : 0;
    if (m_position >= loaded || n == 0) return 0;
    const std::uint64_t count = std::min(n, loaded - m_position);
    std::memcpy(dst, content->data() + m_position, count);
    m_position += count;
    return count;
}

bool ArchiveFile::seek(std::uint64_t position) {
    // Bounded by the entry's size rather than the loaded content, so a read at a position the
    // content does not reach returns 0.
    if (position > m_size) return false;
    m_position = position;
    return true;
}

bool ArchiveFile::get_meta_string(const char* key, const char** out) const {
    return kovfs::get_meta_string(m_meta, key, out);
}
bool ArchiveFile::get_meta_float(const char* key, double* out) const {
    return kovfs::get_meta_float(m_meta, key, out);
}
bool ArchiveFile::get_meta_int(const char* key, std::int64_t* out) const {
    return kovfs::get_meta_int(m_meta, key, out);
}

}  // namespace kovfs
