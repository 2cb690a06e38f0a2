/*
 * Mounts a zip archive as a driver. create maps the archive and reads its central directory; the
 * constructor then takes the root metadata out of the entry table and unmaps the archive until a
 * file is opened. Entries are addressed by their index in the table: for_each_entry reports that
 * index, and stat and open take it. Each ZFile shares the archive buffer and holds pointers to its
 * entry and its metadata, so the table and the metadata map must stay unchanged while files are
 * open.
 */
#include "kovfs/drivers/ZDriver.h"

#include <stdexcept>

#include "ko/Log.h"

namespace kovfs {

namespace {

constexpr const char* kMetadataName = ".metadata.json";

// Takes the archive's root ".metadata.json" out of the table and parses it.
void take_metadata(const BufferPtr<MappedFileBuffer>& archive, ZipEntries& entries, DriverMeta& metadata) {
    // Only the first file entry whose normalised name is exactly the root metadata name is taken;
    // a directory of that name, or the same name inside a subfolder, stays in the table.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->archive_name != kMetadataName || it->type != ENTRY_FILE) continue;
        check_metadata_size(it->uncompressed);
        const BufferPtr<> content = load_zip_entry(archive->data(), archive->size(), *it);
        ko::string text(reinterpret_cast<const char*>(content->data()), static_cast<std::size_t>(content->size()));
        // The entry is erased before parsing, and the loop returns right after because erase
        // invalidates the iterator; every later entry's index drops by one.
        entries.erase(it);
        parse_metadata_json(text.c_str(), metadata);
        return;
    }
}

}  // namespace

IDriver* ZDriver::create(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                         const char* tag, char* error_text, std::uint64_t error_capacity, bool* exclusive) {
    *exclusive = false;
    const ko::string archive_path = archive_path_for(source_path ? source_path : "", "zip");
    bool opened = false;
    BufferPtr<MappedFileBuffer> archive;
    ZipEntries entries;
    if (!read_zip_directory(mount_point, archive_path.c_str(), &opened, archive, entries)) {
        // No error text is written when the file could not be opened at all or no room was given
        // for the text; *exclusive then stays false.
        if (opened && error_capacity != 0)
            ko::formatTo(error_text, error_capacity, "ZipDriver: Failed to open zip archive %s.", archive_path.c_str());
        return nullptr;
    }
    *exclusive = true;
    return new ZDriver(id, source, archive_path.c_str(), mount_point, tag, std::move(archive), std::move(entries));
}

ZDriver::ZDriver(std::uint64_t id, const char* source, const char* archive_path, const char* mount_point,
                 const char* tag, BufferPtr<MappedFileBuffer> archive, ZipEntries entries)
    : ArchiveDriver(id, source, archive_path, mount_point, tag, std::move(archive)), m_entries(std::move(entries)) {
    // The metadata has to be read while the archive is still mapped; open remaps the archive for
    // each file it opens.
    take_metadata(m_archive, m_entries, m_metadata);
    m_archive->unmap();
}

void ZDriver::for_each_entry(EntryFn fn, void* user) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const ZipEntry& e = m_entries[i];
        fn(user, i, e.paths.lower_path.c_str(), e.paths.vfs_path.c_str(), e.type);
    }
}

void ZDriver::stat(std::uint64_t index, FileStat* out) {
    const ZipEntry& e = m_entries.at(index);
    out->size = e.uncompressed;
    out->mtime = e.mtime;
    out->type = e.type;
}

IFile* ZDriver::open(std::uint64_t index) {
    const ZipEntry& e = m_entries.at(index);
    if (e.type == ENTRY_DIRECTORY || !m_archive->remap()) return nullptr;
    const auto found = m_metadata.find(std::string_view(e.archive_name));
    const FileMeta* meta = found == m_metadata.end() ? nullptr : &found->second;
    return make_pooled<ZFile>(source_path(), m_archive, &e, &open_files(), meta);
}

ZFile::ZFile(const char* source, BufferPtr<MappedFileBuffer> archive, const ZipEntry* entry, OpenCounter* counter,
             const FileMeta* meta)
    : ArchiveFile(std::move(archive), entry->uncompressed, counter, meta), m_source(source), m_entry(entry) {}

BufferPtr<> ZFile::load() { return load_zip_entry(m_archive->data(), m_archive->size(), *m_entry); }

}  // namespace kovfs
