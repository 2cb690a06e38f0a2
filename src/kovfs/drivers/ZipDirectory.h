#pragma once
// Reading zip archives: the central directory into an entry table, and one
// entry's content (stored or raw deflate) into memory.
//
// Archives come from outside the program: every offset, size and count read
// from one is checked against the archive's bytes before it is used.

#include <cstdint>

#include "ko/Allocator.h"
#include "kovfs/IBuffer.h"
#include "kovfs/MappedFileBuffer.h"
#include "kovfs/drivers/ArchiveCommon.h"

namespace kovfs {

struct ZipEntry {
    EntryPaths paths;         // below the mount point; no trailing separator for directories
    ko::string archive_name;  // the entry's name normalised (case kept)
    std::uint64_t offset = 0;  // of the local header
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    // The MS-DOS time as seconds since 1970 (no time-zone shift), plus the CRC-32.
    std::int64_t mtime = 0;
    std::int32_t type = ENTRY_FILE;
};
using ZipEntries = ko::vector<ZipEntry>;

// Seconds since 1970-01-01 of an MS-DOS date and time; 0 for an invalid one.
std::int64_t dos_time_to_unix(std::uint16_t time, std::uint16_t date) noexcept;

// Reads the central directory of the archive held in data[0, size) into
// `entries` (emptied first). archive_path names the archive in messages.
// False for a broken or unreadable directory (logged where the cause is more
// than "not a zip archive").
bool parse_zip_directory(const std::uint8_t* data, std::uint64_t size, const char* mount_point,
                         const char* archive_path, ZipEntries& entries);

// Maps the archive and reads its directory. *opened tells whether the file
// could be opened at all.
bool read_zip_directory(const char* mount_point, const char* archive_path, bool* opened,
                        BufferPtr<MappedFileBuffer>& buffer, ZipEntries& entries);

// One entry's uncompressed content. Never null: an entry that cannot be
// loaded is the shared empty buffer (logged); a deflate stream that ends
// early leaves the rest zero (logged).
BufferPtr<> load_zip_entry(const std::uint8_t* data, std::uint64_t size, const ZipEntry& entry);

}  // namespace kovfs
