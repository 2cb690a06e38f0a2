#pragma once
// The KOCZ driver: a KOCZ archive mounted read-only; its files are loaded
// one at a time, stored or zstd-compressed, with per-file metadata from the
// archive's own tables.

#include <cstdint>

#include "kovfs/MappedFileBuffer.h"
#include "kovfs/drivers/ArchiveCommon.h"
#include "kovfs/drivers/IDriver.h"
#include "kovfs/drivers/KOCZArchive.h"

namespace kovfs {

class KOCZDriver final : public ArchiveDriver {
public:
    // The factory: reads source_path, or source_path + ".kocz" when it does not
    // end with ".kocz" in any letter case. Never exclusive. Error texts:
    // "KOCZDriver: Failed to open kocz archive %s." for an empty or unmappable
    // file, "KOCZDriver: Failed to open kocz archive %s. Reason: %s." for one
    // that is not readable as an archive.
    static IDriver* create(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                           const char* tag, char* error_text, std::uint64_t error_capacity, bool* exclusive);

    KOCZDriver(std::uint64_t id, const char* source, const char* archive_path, const char* mount_point,
               const char* tag, BufferPtr<MappedFileBuffer> archive, KOCZTables tables);

    // Files first (index i), then directories (index N + j).
    void for_each_entry(EntryFn fn, void* user) override;
    // An index beyond the tables throws std::out_of_range.
    void stat(std::uint64_t index, FileStat* out) override;
    IFile* open(std::uint64_t index) override;
    const char* type_name() const override { return "KOCZDriver"; }

private:
    KOCZTables m_tables;
};

// A file of a KOCZ archive.
class KOCZFile final : public ArchiveFile {
public:
    KOCZFile(BufferPtr<MappedFileBuffer> archive, const KOCZRecord& record, const KOCZEntry* entry,
             OpenCounter* counter, const FileMeta* meta);

    const char* name() const override { return m_entry->paths.vfs_path.c_str(); }
    // The file's name in the archive.
    const char* source() const override { return m_entry->name.c_str(); }
    void close() override { end_pooled(this); }

private:
    BufferPtr<> load() override;

    KOCZRecord m_record;
    const KOCZEntry* m_entry;
};

}  // namespace kovfs
