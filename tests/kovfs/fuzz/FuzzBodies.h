#pragma once
// What the archive fuzz targets run on each input: read the directory, then
// load every entry it lists. The regression test runs the same bodies over
// the kept inputs, so a fixed crash stays fixed.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kovfs/FileMeta.h"
#include "kovfs/FileStat.h"
#include "kovfs/IFile.h"
#include "kovfs/JsonError.h"
#include "kovfs/Manager.h"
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

// The metadata reader on the input as text; a refusal is a ko::JsonError.
inline std::uint64_t metadata_input(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kovfs::DriverMeta meta;
    std::uint64_t sum = 0;
    try {
        kovfs::parse_metadata_json(text.c_str(), meta);
    } catch (const ko::JsonError& e) {
        sum += std::string(e.what()).size();
    }
    for (const auto& [file, values] : meta)
        for (const auto& [key, value] : values) sum += file.size() + key.size() + value.s.size();
    return sum;
}

// A scratch file of this process that the mount target writes each input to.
class ScratchFile {
public:
    ScratchFile()
        : m_path((std::filesystem::temp_directory_path() / ("pykov-fuzz-" + std::to_string(::getpid()) + ".zip"))
                     .string()) {}
    ~ScratchFile() { std::remove(m_path.c_str()); }
    const std::string& write(const std::uint8_t* data, std::size_t size) {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                        static_cast<std::streamsize>(size));
        return m_path;
    }

private:
    std::string m_path;
};

// The input as a zip archive mounted through a manager: its ".metadata.json"
// is read at mount, then every file is opened, read whole and asked for
// metadata, and the archive is unmounted.
inline std::uint64_t zip_mount_input(const std::uint8_t* data, std::size_t size) {
    static ScratchFile scratch;
    const std::string& path = scratch.write(data, size);
    kovfs::Manager manager;
    std::uint64_t id = kovfs::kInvalidMountId;
    try {
        id = manager.mount(path.c_str(), "/fuzz", false, nullptr, true);
    } catch (const ko::JsonError& e) {
        return std::string(e.what()).size();
    }
    if (id == kovfs::kInvalidMountId) return 0;

    // Every file below /fuzz, directory by directory.
    std::vector<std::string> dirs{"/fuzz"};
    std::vector<std::string> files;
    struct Found {
        std::vector<std::string>* dirs;
        std::vector<std::string>* files;
    } found{&dirs, &files};
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const std::string dir = dirs[i];
        manager.walk(
            dir.c_str(),
            [](void* user, const char* in, const char* name, std::int32_t type) {
                auto& f = *static_cast<Found*>(user);
                (type == kovfs::ENTRY_DIRECTORY ? f.dirs : f.files)->push_back(std::string(in) + "/" + name);
            },
            &found);
    }
    std::uint64_t sum = 0;
    for (const std::string& file : files) {
        kovfs::IFile* f = manager.open(file.c_str(), false, true);
        if (!f) continue;
        char chunk[4096];
        while (const std::uint64_t n = f->read(chunk, sizeof chunk)) sum += n + static_cast<unsigned char>(chunk[0]);
        const char* text = nullptr;
        double number = 0;
        std::int64_t integer = 0;
        for (const char* key : {"k", "n", "f", "s"}) {
            if (f->get_meta_string(key, &text)) sum += std::string(text).size();
            sum += f->get_meta_float(key, &number) + f->get_meta_int(key, &integer);
        }
        f->close();
    }
    manager.unmount(id);
    return sum;
}

}  // namespace kovfs_fuzz
