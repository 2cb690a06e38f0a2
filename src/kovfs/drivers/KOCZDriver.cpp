/*
 * Mounts a KOCZ archive. The factory maps the archive and reads its tables, and the driver keeps
 * both, then lists, describes and opens entries by index. Entry indices put files first and
 * directories after them. Opening remaps the archive and builds a pooled KOCZFile from the
 * mapping, the file's record and entry, the driver's open counter and its metadata; the file
 * copies or decompresses its content on load.
 */
#include "kovfs/drivers/KOCZDriver.h"

#include <stdexcept>

#include "ko/Log.h"

namespace kovfs {

IDriver* KOCZDriver::create(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                            const char* tag, char* error_text, std::uint64_t error_capacity, bool* exclusive) {
    *exclusive = false;
    const ko::string archive_path = archive_path_for(source_path ? source_path : "", "kocz");
    bool opened = false;
    BufferPtr<MappedFileBuffer> archive = map_file(archive_path.c_str(), &opened);
    if (!archive || archive->size() == 0 || !archive->data()) {
        // Silent when the file could not be opened at all, as for a source not of this kind; only
        // a file that opened but is empty or unmapped gets a message.
        if (opened && error_capacity != 0)
            ko::formatTo(error_text, error_capacity, "KOCZDriver: Failed to open kocz archive %s.", archive_path.c_str());
        return nullptr;
    }
    KOCZTables tables;
    const ko::string reason = read_kocz_archive(archive->data(), archive->size(), mount_point, archive_path.c_str(), tables);
    if (!reason.empty()) {
        if (error_capacity != 0)
            ko::formatTo(error_text, error_capacity, "KOCZDriver: Failed to open kocz archive %s. Reason: %s.",
                         archive_path.c_str(), reason.c_str());
        return nullptr;
    }
    return new KOCZDriver(id, source, archive_path.c_str(), mount_point, tag, std::move(archive), std::move(tables));
}

KOCZDriver::KOCZDriver(std::uint64_t id, const char* source, const char* archive_path, const char* mount_point,
                       const char* tag, BufferPtr<MappedFileBuffer> archive, KOCZTables tables)
    : ArchiveDriver(id, source, archive_path, mount_point, tag, std::move(archive)), m_tables(std::move(tables)) {
    // The tables hold copies of everything read from the directory, so the mapping is dropped
    // until a file is opened.
    m_archive->unmap();
}

void KOCZDriver::for_each_entry(EntryFn fn, void* user) {
    const std::uint64_t files = m_tables.files.size();
    for (std::uint64_t i = 0; i < files; ++i) {
        const KOCZEntry& e = m_tables.files[i];
        if (e.listed) fn(user, i, e.paths.lower_path.c_str(), e.paths.lower_path.c_str(), ENTRY_FILE);
    }
    for (std::uint64_t j = 0; j < m_tables.directories.size(); ++j) {
        const KOCZEntry& e = m_tables.directories[j];
        // Directories follow the files: with 3 files, directories 0 and 1 are listed as indices 3
        // and 4.
        if (e.listed) fn(user, files + j, e.paths.lower_path.c_str(), e.paths.lower_path.c_str(), ENTRY_DIRECTORY);
    }
}

void KOCZDriver::stat(std::uint64_t index, FileStat* out) {
    const std::uint64_t files = m_tables.files.size();
    if (index < files) {
        // at() throws std::out_of_range for an index outside the tables instead of reading past
        // them.
        const KOCZRecord& r = m_tables.records.at(index);
        out->size = r.size;
        out->mtime = r.mtime;
        out->type = ENTRY_FILE;
    } else {
        out->size = 0;
        out->mtime = m_tables.directory_mtimes.at(index - files);
        out->type = ENTRY_DIRECTORY;
    }
}

IFile* KOCZDriver::open(std::uint64_t index) {
    const std::uint64_t files = m_tables.files.size();
    if (index >= files) {
        (void)m_tables.directories.at(index - files);  // throws for an index beyond the tables
        return nullptr;
    }
    const KOCZEntry& e = m_tables.files.at(index);
    // Remapped on every open, since the constructor and release_cached_data can drop the mapping;
    // returns null when mapping fails.
    if (!m_archive->remap()) return nullptr;
    const FileMeta& meta = m_tables.metadata.at(index);
    // Empty metadata is passed as null. The entry pointer points into this driver's tables, so the
    // file needs the driver to stay alive until the file ends.
    return make_pooled<KOCZFile>(m_archive, m_tables.records.at(index), &e, &open_files(),
                                 meta.empty() ? nullptr : &meta);
}

KOCZFile::KOCZFile(BufferPtr<MappedFileBuffer> archive, const KOCZRecord& record, const KOCZEntry* entry,
                   OpenCounter* counter, const FileMeta* meta)
    : ArchiveFile(std::move(archive), record.size, counter, meta), m_record(record), m_entry(entry) {}

BufferPtr<> KOCZFile::load() {
    return load_kocz_file(m_archive->data(), m_archive->size(), m_record, m_entry->paths.vfs_path.c_str());
}

}  // namespace kovfs
