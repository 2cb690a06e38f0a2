#pragma once
// Test helpers for the drivers: archives made at test time (zip through
// Python's zipfile or by hand, KOCZ by a small builder that follows the
// layout), and the entries a driver lists.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kovfs/drivers/IDriver.h"

namespace kovfs_test {

// A parameterised case's name made from its `what` text (letters and digits kept).
std::string case_name(const char* what);
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return case_name(info.param.what);
    }
};

// Runs a Python script with python3; true when it exits with 0. With
// pipe_to, the script's standard output goes through a pipe into that file
// (so the script sees an unseekable stream).
bool run_python(const std::string& script, const std::vector<std::string>& args = {},
                const std::string& pipe_to = "");

struct ListedEntry {
    std::uint64_t index;
    std::string lower;
    std::string vfs;
    std::int32_t type;
};
std::vector<ListedEntry> list_entries(kovfs::IDriver& driver);

// Owns a driver made by a factory.
using DriverHolder = kovfs::DriverPtr;

// Reads a whole driver file through read() in small steps and closes it.
std::string read_all_and_close(kovfs::IFile* file);

// A zip made by hand: stored entries, one local header each, then the
// central directory and the end record. Field offsets are fixed so tests can
// break one: with one entry named "a.txt" holding "hello", the central entry
// starts at 40 and the end record at 91 (113 bytes in all).
struct HandZipItem {
    HandZipItem(std::string n, std::string d, std::uint32_t ext = 0, std::string extra = "", bool big = false)
        : name(std::move(n)), data(std::move(d)), external(ext), central_extra(std::move(extra)), big_sizes(big) {}
    std::string name;
    std::string data;
    std::uint32_t external = 0;
    std::string central_extra;  // extra fields of the central entry
    bool big_sizes = false;     // both central sizes written as 0xFFFFFFFF
};
std::string build_hand_zip(const std::vector<HandZipItem>& items, const std::string& comment = "");

// Little-endian patching of built bytes.
void put16(std::string& bytes, std::size_t at, std::uint16_t v);
void put32(std::string& bytes, std::size_t at, std::uint32_t v);
void put64(std::string& bytes, std::size_t at, std::uint64_t v);

// A KOCZ archive laid out as the reader expects.
struct KoczFileSpec {
    KoczFileSpec(std::string n, std::string c) : name(std::move(n)), content(std::move(c)) {}
    std::string name;
    std::string content;
    bool compress = false;
    bool content_size = true;  // a compressed frame that records its content size
    std::int64_t mtime = 0;
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, double>> floats;
    std::vector<std::pair<std::string, std::int64_t>> ints;
};
struct KoczDirSpec {
    KoczDirSpec(std::string n, std::int64_t t = 0) : name(std::move(n)), mtime(t) {}
    std::string name;
    std::int64_t mtime = 0;
};
struct KoczOptions {
    std::uint32_t version = 3;
    std::uint64_t encryption_marker = 0;
    std::uint32_t encryption_method = 0;
};
// The bytes and where the directory's counts and tables start.
struct KoczBytes {
    std::string bytes;
    std::size_t directory = 0;     // the u32 encryption method
    std::size_t names_count = 0;   // u64 B
    std::size_t strings_count = 0;
    std::size_t floats_count = 0;
    std::size_t ints_count = 0;
    std::size_t dirs_count = 0;
    std::size_t files_count = 0;   // u64 N, then the 48-byte records
    std::size_t triples = 0;       // N triples of three u64
    std::size_t file_names = 0;    // N slices
};
KoczBytes build_kocz(const std::vector<KoczFileSpec>& files, const std::vector<KoczDirSpec>& dirs = {},
                     const KoczOptions& options = {});

}  // namespace kovfs_test
