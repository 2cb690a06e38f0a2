#pragma once
// Reading KOCZ archives: a data area of stored or zstd-compressed files,
// then a directory of count-prefixed tables, then a 40-byte footer ending
// with the version 3 and the tag "KOCZ".
//
// Archives come from outside the program: every count, length, slice and
// data range read from one is checked against the archive before it is used.

#include <cstdint>
#include <string_view>

#include "ko/Allocator.h"
#include "kovfs/FileMeta.h"
#include "kovfs/IBuffer.h"
#include "kovfs/drivers/ArchiveCommon.h"

namespace kovfs {

// One file or directory of the archive.
struct KOCZEntry {
    ko::string name;  // the name slice, as a NUL-terminated copy
    EntryPaths paths;
    bool listed = true;  // false for a name that would leave the mount point
};

// The 48-byte record of one file.
struct KOCZRecord {
    std::uint64_t offset = 0;  // of the data, from the start of the archive
    std::uint64_t stored = 0;  // bytes in the archive
    std::uint64_t size = 0;    // bytes of the content
    std::int64_t mtime = 0;
    std::uint8_t flags[8] = {};  // bit 0 of the first byte: zstd-compressed
    std::uint8_t reserved[8] = {};

    bool compressed() const noexcept { return (flags[0] & 1u) != 0; }
};

struct KOCZTables {
    ko::vector<std::uint8_t> first_block;  // kept, not interpreted
    ko::vector<std::uint8_t> names;        // every name and metadata text is a slice of it
    ko::vector<KOCZEntry> directories;
    ko::vector<std::int64_t> directory_mtimes;
    ko::vector<KOCZEntry> files;
    ko::vector<KOCZRecord> records;
    ko::vector<FileMeta> metadata;           // one per file
    ko::vector<std::uint8_t> file_extras;    // 32 bytes per file, kept, not interpreted
};

// Reads the archive held in data[0, size) into `tables` (emptied first).
// Answers "" on success, otherwise the reason: "archive is broken" or
// "encrypted archive isn't supported".
ko::string read_kocz_archive(const std::uint8_t* data, std::uint64_t size, const char* mount_point,
                             const char* archive_path, KOCZTables& tables);

// Reads the directory tables from data[directory, end). False when a count,
// length or metadata triple reaches beyond them.
bool parse_kocz_directory(const std::uint8_t* data, std::uint64_t directory, std::uint64_t end,
                          const char* mount_point, const char* archive_path, KOCZTables& tables);

// The content of file `record` of the archive data[0, size); never null (the
// shared empty buffer when it cannot be had; logged). path names it in messages.
BufferPtr<> load_kocz_file(const std::uint8_t* data, std::uint64_t size, const KOCZRecord& record,
                           const char* path);

// One zstd frame of `stored` bytes that must decompress to exactly `size` bytes.
BufferPtr<> decompress_zstd(const std::uint8_t* src, std::uint64_t stored, std::uint64_t size, const char* path);

// How many decompression contexts the process has made so far.
std::uint64_t zstd_contexts_created() noexcept;

}  // namespace kovfs
