/*
 * Builds test inputs for archive drivers: a hand-laid stored ZIP and a KOCZ image with its section
 * offsets. It also holds helpers that run a Python script, collect a driver's entries and read a
 * file to its end. Every multi-byte field is written little-endian through the put and add
 * helpers: put overwrites bytes already in the string, and add appends them.
 */
#include "kovfs/support/ArchiveBuilders.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include "kovfs/IFile.h"

namespace kovfs_test {

// Replaces each character that is not a letter or digit with _, so a.b-c becomes a_b_c.
std::string case_name(const char* what) {
    std::string n = what;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// Writes the script to a fresh temporary file and runs it with python3, quoting each argument in
// single quotes; when pipe_to is set, its standard output goes through cat into that file.
bool run_python(const std::string& script, const std::vector<std::string>& args, const std::string& pipe_to) {
    char path[] = "/tmp/kovfs-script-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return false;
    ::close(fd);
    {
        // The descriptor from mkstemp is closed and the file is reopened by name for the text.
        std::ofstream out(path);
        out << script;
    }
    std::string command = "python3 ";
    command += path;
    for (const std::string& a : args) command += " '" + a + "'";
    if (!pipe_to.empty()) command += " | cat > '" + pipe_to + "'";
    const int status = std::system(command.c_str());
    ::unlink(path);
    // Success needs the shell to have run and the script to exit with status 0; the script file is
    // removed either way.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<ListedEntry> list_entries(kovfs::IDriver& driver) {
    std::vector<ListedEntry> out;
    driver.for_each_entry(
        [](void* user, std::uint64_t index, const char* lower, const char* vfs, std::int32_t type) {
            static_cast<std::vector<ListedEntry>*>(user)->push_back({index, lower, vfs, type});
        },
        &out);
    return out;
}

std::string read_all_and_close(kovfs::IFile* file) {
    std::string out;
    if (!file) return out;
    // Seven-byte reads make longer content take many calls, usually ending on a partial one.
    char chunk[7];
    for (;;) {
        const std::uint64_t n = file->read(chunk, sizeof chunk);
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    file->close();
    return out;
}

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    // Writes the low byte first; at() throws if the field runs past the string.
    for (int i = 0; i < 2; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}
void put64(std::string& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}

namespace {

void add16(std::string& b, std::uint16_t v) {
    // Grows the string by the field width, then fills the new bytes through put16.
    b.append(2, '\0');
    put16(b, b.size() - 2, v);
}
void add32(std::string& b, std::uint32_t v) {
    b.append(4, '\0');
    put32(b, b.size() - 4, v);
}
void add64(std::string& b, std::uint64_t v) {
    b.append(8, '\0');
    put64(b, b.size() - 8, v);
}

}  // namespace

std::string build_hand_zip(const std::vector<HandZipItem>& items, const std::string& comment) {
    std::string out, central;
    for (const HandZipItem& item : items) {
        // Each local record starts at the current output size, which the central entry stores as
        // its offset, cut to 32 bits.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
        const auto size = static_cast<std::uint32_t>(item.data.size());
        add32(out, 0x04034b50);
        // Fields after the signature: version needed, flags, method, time, date, CRC-32,
        // compressed and uncompressed sizes, name length and extra length.
        add16(out, 20);
        add16(out, 0);
        add16(out, 0);  // stored
        add16(out, 0);
        add16(out, 0x21);  // 1980-01-01
        add32(out, crc);
        add32(out, size);
        // Both sizes are equal because the data is stored as is.
        add32(out, size);
        add16(out, static_cast<std::uint16_t>(item.name.size()));
        add16(out, 0);
        out += item.name;
        out += item.data;

        add32(central, 0x02014b50);
        add16(central, 20);
        add16(central, 20);
        add16(central, 0);
        add16(central, 0);
        add16(central, 0);
        add16(central, 0x21);
        add32(central, crc);
        // With big_sizes the central entry carries all-ones sizes, leaving the real sizes to
        // whatever central_extra holds.
        add32(central, item.big_sizes ? 0xFFFFFFFFu : size);
        add32(central, item.big_sizes ? 0xFFFFFFFFu : size);
        add16(central, static_cast<std::uint16_t>(item.name.size()));
        add16(central, static_cast<std::uint16_t>(item.central_extra.size()));
        add16(central, 0);
        add16(central, 0);
        add16(central, 0);
        // external fills the external attributes field per item; the local record has no such
        // field.
        add32(central, item.external);
        add32(central, offset);
        central += item.name;
        central += item.central_extra;
    }
    // The central directory follows the last item's data; the end record gives the entry count
    // twice, the directory's size and offset, then the comment length and the comment.
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    add32(out, 0x06054b50);
    add16(out, 0);
    add16(out, 0);
    add16(out, static_cast<std::uint16_t>(items.size()));
    add16(out, static_cast<std::uint16_t>(items.size()));
    add32(out, static_cast<std::uint32_t>(central.size()));
    add32(out, cd_offset);
    add16(out, static_cast<std::uint16_t>(comment.size()));
    out += comment;
    return out;
}

namespace {

std::string zstd_frame(const std::string& content, bool content_size) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    // content_size decides whether the frame header records the uncompressed size.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, content_size ? 1 : 0);
    std::string out(ZSTD_compressBound(content.size()), '\0');
    const std::size_t n = ZSTD_compress2(cctx, out.data(), out.size(), content.data(), content.size());
    ZSTD_freeCCtx(cctx);
    // The context is freed before any throw.
    if (ZSTD_isError(n)) throw std::runtime_error("zstd compression failed");
    out.resize(n);
    return out;
}

// Appends text to the name block and returns its offset.
std::uint64_t intern(std::string& names, const std::string& text) {
    const std::uint64_t at = names.size();
    names += text;
    names.push_back('\0');  // outside the recorded length
    return at;
}

}  // namespace

KoczBytes build_kocz(const std::vector<KoczFileSpec>& files, const std::vector<KoczDirSpec>& dirs,
                     const KoczOptions& options) {
    KoczBytes r;
    std::string& out = r.bytes;
    std::string names;
    std::string strings, floats, ints, dir_slices, dir_times, records, triples, file_slices, extras;

    // Stored content goes into the output back to back from offset 0, and every per-file table is
    // built in memory for the directory written after it.
    for (const KoczFileSpec& f : files) {
        const std::string stored = f.compress ? zstd_frame(f.content, f.content_size) : f.content;
        const std::uint64_t offset = out.size();
        out += stored;
        // A record is four 64-bit fields (offset, stored size, original size, mtime), a
        // compression flag byte and 15 zero bytes, 48 bytes in all.
        add64(records, offset);
        add64(records, stored.size());
        add64(records, f.content.size());
        add64(records, static_cast<std::uint64_t>(f.mtime));
        records.push_back(f.compress ? '\1' : '\0');
        records.append(15, '\0');
        // Each string pair is four 32-bit fields, the offset and length of key and of value, 16
        // bytes; name offsets are cut to 32 bits.
        for (const auto& [k, v] : f.strings) {
            add32(strings, static_cast<std::uint32_t>(intern(names, k)));
            add32(strings, static_cast<std::uint32_t>(k.size()));
            add32(strings, static_cast<std::uint32_t>(intern(names, v)));
            add32(strings, static_cast<std::uint32_t>(v.size()));
        }
        // Float keys take 8 bytes and the value's raw bit pattern another 8.
        for (const auto& [k, v] : f.floats) {
            add32(floats, static_cast<std::uint32_t>(intern(names, k)));
            add32(floats, static_cast<std::uint32_t>(k.size()));
            std::uint64_t bits;
            std::memcpy(&bits, &v, 8);
            add64(floats, bits);
        }
        for (const auto& [k, v] : f.ints) {
            add32(ints, static_cast<std::uint32_t>(intern(names, k)));
            add32(ints, static_cast<std::uint32_t>(k.size()));
            add64(ints, static_cast<std::uint64_t>(v));
        }
        // For each file, the three metadata counts say how many entries of each table belong to
        // it, in file order.
        add64(triples, f.strings.size());
        add64(triples, f.floats.size());
        add64(triples, f.ints.size());
        // The file name is interned after its metadata keys and values, so offsets in the name
        // block follow the order of the specs.
        add64(file_slices, intern(names, f.name));
        add64(file_slices, f.name.size());
        // Each file adds 32 filler bytes, all placed after the file name slices.
        extras.append(32, '\x5a');
    }
    for (const KoczDirSpec& d : dirs) {
        // Directory names go into the same name block after every file's names, and their times go
        // in a separate table.
        add64(dir_slices, intern(names, d.name));
        add64(dir_slices, d.name.size());
        add64(dir_times, static_cast<std::uint64_t>(d.mtime));
    }

    // r.directory and the later r fields record where each section or count field starts in the
    // output.
    r.directory = out.size();
    add32(out, options.encryption_method);
    // A 64-bit length of 3 followed by the three bytes it counts.
    add64(out, 3);
    out += "abc";
    r.names_count = out.size();
    add64(out, names.size());
    out += names;
    r.strings_count = out.size();
    // Metadata tables are counted in 16-byte entries, so each count is the byte size divided by
    // 16.
    add64(out, strings.size() / 16);
    out += strings;
    r.floats_count = out.size();
    add64(out, floats.size() / 16);
    out += floats;
    r.ints_count = out.size();
    add64(out, ints.size() / 16);
    out += ints;
    r.dirs_count = out.size();
    // The directory count is followed by all name slices, then by all times.
    add64(out, dirs.size());
    out += dir_slices;
    out += dir_times;
    r.files_count = out.size();
    // Records, triples and file slices have no count of their own beyond this file count.
    add64(out, files.size());
    out += records;
    r.triples = out.size();
    out += triples;
    r.file_names = out.size();
    out += file_slices;
    out += extras;
    // directory_size runs from r.directory up to and including the filler, just before the
    // trailer.
    const std::uint64_t directory_size = out.size() - r.directory;
    // Trailer: directory size, 16 zero bytes, encryption marker, version and the KOCZ tag, 40
    // bytes in all.
    add64(out, directory_size);
    out.append(16, '\0');
    add64(out, options.encryption_marker);
    add32(out, options.version);
    out += "KOCZ";
    return r;
}

}  // namespace kovfs_test
