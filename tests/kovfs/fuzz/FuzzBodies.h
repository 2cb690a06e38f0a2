#pragma once
// What the archive fuzz targets run on each input: read the directory, then
// load every entry it lists. The regression test runs the same bodies over
// the kept inputs, so a fixed crash stays fixed.

#include <cstddef>
#include <cstdint>

#include "kovfs/FileStat.h"
#include "kovfs/drivers/KOCZArchive.h"
#include "kovfs/drivers/ZipDirectory.h"

namespace kovfs_fuzz {

// Touches every byte of a loaded content, so a bad length shows.
inline std::uint64_t checksum(const kovfs::BufferPtr<>& b) {
    std::uint64_t sum = 0;
    if (!b) return 1;
    for (std::uint64_t i = 0; i < b->size(); ++i) sum += b->data()[i];
    return sum;
}

inline std::uint64_t zip_input(const std::uint8_t* data, std::size_t size) {
    kovfs::ZipEntries entries;
    std::uint64_t sum = 0;
    if (!kovfs::parse_zip_directory(data, size, "/fuzz/", "fuzz.zip", entries)) return sum;
    for (const kovfs::ZipEntry& e : entries) {
        sum += e.paths.lower_path.size();
        if (e.type == kovfs::ENTRY_FILE) sum += checksum(kovfs::load_zip_entry(data, size, e));
    }
    return sum;
}

inline std::uint64_t kocz_input(const std::uint8_t* data, std::size_t size) {
    kovfs::KOCZTables tables;
    std::uint64_t sum = 0;
    if (!kovfs::read_kocz_archive(data, size, "/fuzz/", "fuzz.kocz", tables).empty()) return sum;
    for (std::size_t i = 0; i < tables.files.size(); ++i) {
        const kovfs::KOCZEntry& e = tables.files[i];
        sum += e.paths.lower_path.size() + e.name.size();
        sum += checksum(kovfs::load_kocz_file(data, size, tables.records.at(i), e.name.c_str()));
        for (const auto& [key, value] : tables.metadata.at(i)) sum += key.size() + value.s.size();
    }
    for (const kovfs::KOCZEntry& e : tables.directories) sum += e.paths.vfs_path.size();
    return sum;
}

}  // namespace kovfs_fuzz
