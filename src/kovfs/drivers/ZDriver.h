#pragma once
// The zip driver: a zip archive mounted read-only, its files loaded one
// entry at a time (stored or raw deflate), with metadata from the archive's
// root ".metadata.json".

#include <cstdint>

#include "kovfs/FileMeta.h"
#include "kovfs/MappedFileBuffer.h"
#include "kovfs/drivers/ArchiveCommon.h"
#include "kovfs/drivers/IDriver.h"
#include "kovfs/drivers/ZipDirectory.h"

namespace kovfs {

class ZDriver final : public ArchiveDriver {
public:
    // The factory: reads source_path, or source_path + ".zip" when it does not
    // end with ".zip" in any letter case. Exclusive on success. A file that is
    // there but is no usable zip archive gives the error text
    // "ZipDriver: Failed to open zip archive %s."; a missing one gives none.
    static IDriver* create(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                           const char* tag, char* error_text, std::uint64_t error_capacity, bool* exclusive);

    ZDriver(std::uint64_t id, const char* source, const char* archive_path, const char* mount_point,
            const char* tag, BufferPtr<MappedFileBuffer> archive, ZipEntries entries);

    void for_each_entry(EntryFn fn, void* user) override;
    // An index beyond the table throws std::out_of_range.
    void stat(std::uint64_t index, FileStat* out) override;
    IFile* open(std::uint64_t index) override;
    const char* type_name() const override { return "ZipDriver"; }

    std::uint64_t entry_count() const noexcept { return m_entries.size(); }

private:
    ZipEntries m_entries;
    DriverMeta m_metadata;
};

// A file of a zip archive.
class ZFile final : public ArchiveFile {
public:
    ZFile(const char* source, BufferPtr<MappedFileBuffer> archive, const ZipEntry* entry, OpenCounter* counter,
          const FileMeta* meta);

    const char* name() const override { return m_entry->paths.vfs_path.c_str(); }
    const char* source() const override { return m_source.c_str(); }
    void close() override { end_pooled(this); }

private:
    BufferPtr<> load() override;

    ko::string m_source;
    const ZipEntry* m_entry;
};

}  // namespace kovfs
