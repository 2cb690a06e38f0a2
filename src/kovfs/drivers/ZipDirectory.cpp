/*
 * Parses the zip format from a memory image. parse_zip_directory finds the end record, follows a
 * ZIP64 locator when one is present, and turns each central-directory record into a ZipEntry
 * holding sizes, local-header offset, time and paths. load_zip_entry later uses such an entry on
 * the same bytes to find the local header and to copy or inflate the data into a new buffer. Every
 * read is bounded by fits against the image size, and a failure while loading yields the shared
 * empty content rather than null.
 */
#include "kovfs/drivers/ZipDirectory.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

#include "ko/Log.h"
#include "ko/Path.h"
#include "kovfs/SharedBuffer.h"

namespace kovfs {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kLocator64Size = 20;
constexpr std::uint64_t kEnd64Size = 56;
constexpr std::uint64_t kCentralSize = 46;
constexpr std::uint64_t kLocalSize = 30;
constexpr std::uint32_t kNone32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64ExtraId = 1;

const char* kCategory = "VIDADIDADURU";

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// month must be 1 to 12; dos_time_to_unix checks this before calling.
unsigned days_in_month(unsigned year, unsigned month) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Replaces the 32-bit fields that are 0xFFFFFFFF by the values of the ZIP64
// extended-information field, wherever it stands among the extra fields.
// The values follow in a fixed order, each present only for a field that
// needs it; a missing value leaves the 32-bit one.
void apply_zip64_extra(const std::uint8_t* extra, std::uint64_t length, ZipEntry& e, bool big_size,
                       bool big_compressed, bool big_offset) {
    std::uint64_t pos = 0;
    // Each extra field starts with a two-byte id and a two-byte data size; a header or data
    // running past length ends the walk and keeps the 32-bit values.
    while (fits(pos, 4, length)) {
        const std::uint16_t id = le16(extra + pos);
        const std::uint16_t data_size = le16(extra + pos + 2);
        pos += 4;
        if (!fits(pos, data_size, length)) return;
        if (id == kZip64ExtraId) {
            const std::uint8_t* p = extra + pos;
            std::uint64_t left = data_size;
            // Values are taken in the order uncompressed, compressed, offset, and only for the
            // flags that are set, so a field that needs none moves the later ones forward; with
            // fewer than 8 bytes left, the field keeps its value.
            auto take = [&](std::uint64_t& field) {
                if (left < 8) return;
                field = le64(p);
                p += 8;
                left -= 8;
            };
            if (big_size) take(e.uncompressed);
            if (big_compressed) take(e.compressed);
            if (big_offset) take(e.offset);
            return;
        }
        pos += data_size;
    }
}

bool broken(const char* archive_path) {
    ko::log(kCategory, ko::LOG_ERROR, "Zip file %s is broken.", archive_path);
    return false;
}

}  // namespace

// Date bits: day 0-4, month 5-8, years since 1980 in 9-15; time bits: seconds halved in 0-4,
// minute 5-10, hour 11-15. Date 0x0021 with time 0 is 1980-01-01 00:00, which is 3652 days or
// 315532800 seconds. An impossible date such as 31 February gives 0.
std::int64_t dos_time_to_unix(std::uint16_t time, std::uint16_t date) noexcept {
    const unsigned day = date & 31u;
    const unsigned month = (date >> 5) & 15u;
    const unsigned year = 1980u + (date >> 9);
    const unsigned second = (time & 31u) * 2u;
    const unsigned minute = (time >> 5) & 63u;
    const unsigned hour = time >> 11;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return 0;
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

bool parse_zip_directory(const std::uint8_t* data, std::uint64_t size, const char* mount_point,
                         const char* archive_path, ZipEntries& entries) {
    entries.clear();
    if (!data || size < kEndSize) return false;

    // The end record, searched backwards (a comment may follow it).
    std::uint64_t end = size - kEndSize;
    // Scans every offset from size - 22 down to 0, so the match found is the last signature in the
    // file; when there is none, this is not a zip archive and nothing is logged.
    for (;;) {
        if (le32(data + end) == kEndSignature) break;
        if (end == 0) return false;
        --end;
    }
    // A central directory of size 0 is refused, so an archive with no entries reads as not a zip.
    if (le32(data + end + 12) == 0) return false;

    std::uint64_t count = le16(data + end + 8);
    std::uint64_t cd_offset = le32(data + end + 16);
    // A ZIP64 locator sits 20 bytes before the end record and gives the offset of the 56-byte
    // ZIP64 end record, whose 64-bit count and directory offset replace the 16-bit and 32-bit
    // ones.
    if (end >= kLocator64Size && le32(data + end - kLocator64Size) == kLocator64Signature) {
        const std::uint64_t record = le64(data + end - kLocator64Size + 8);
        if (!fits(record, kEnd64Size, size) || le32(data + record) != kEnd64Signature) {
            ko::log(kCategory, ko::LOG_ERROR, "Can't read EndOfCentralDirectoryRecord64. File: %s", archive_path);
            return false;
        }
        count = le64(data + record + 32);
        cd_offset = le64(data + record + 48);
    }

    // Every entry takes at least 46 bytes: the count must fit what follows
    // the directory's start before anything is reserved for it.
    if (cd_offset > size || count > (size - cd_offset) / kCentralSize) return broken(archive_path);
    // For example, a 1000-byte image with the directory at 900 accepts at most 100 / 46 = 2
    // entries.
    entries.reserve(static_cast<std::size_t>(count));

    std::uint64_t pos = cd_offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The fixed 46 bytes are checked before the length fields are read; the full length with
        // name, extra and comment is checked next.
        if (!fits(pos, kCentralSize, size) || le32(data + pos) != kCentralSignature) return broken(archive_path);
        const std::uint8_t* rec = data + pos;
        const std::uint64_t name_length = le16(rec + 28);
        const std::uint64_t extra_length = le16(rec + 30);
        const std::uint64_t comment_length = le16(rec + 32);
        const std::uint64_t record_length = kCentralSize + name_length + extra_length + comment_length;
        if (!fits(pos, record_length, size)) return broken(archive_path);

        ZipEntry e;
        const std::uint32_t compressed = le32(rec + 20);
        const std::uint32_t uncompressed = le32(rec + 24);
        const std::uint32_t offset = le32(rec + 42);
        e.compressed = compressed;
        e.uncompressed = uncompressed;
        e.offset = offset;
        // Only a 32-bit field holding all ones is replaced from the ZIP64 extra field, which
        // follows the name.
        if (compressed == kNone32 || uncompressed == kNone32 || offset == kNone32)
            apply_zip64_extra(rec + kCentralSize + name_length, extra_length, e, uncompressed == kNone32,
                              compressed == kNone32, offset == kNone32);
        e.mtime = dos_time_to_unix(le16(rec + 12), le16(rec + 14)) + static_cast<std::int64_t>(le32(rec + 16));
        // Bit 0x10 of the external attributes marks a directory; every other entry counts as a
        // file.
        e.type = (le32(rec + 38) & 0x10u) ? ENTRY_DIRECTORY : ENTRY_FILE;

        const std::string_view name(reinterpret_cast<const char*>(rec + kCentralSize),
                                    static_cast<std::size_t>(name_length));
        // Entries that make_entry_paths rejects are dropped while pos still moves on, so the table
        // can be shorter than count and its indices can differ from record order.
        if (make_entry_paths(mount_point, name, e.type == ENTRY_DIRECTORY, archive_path, e.paths)) {
            ko::StackStringBuf<256> archive_name;
            ko::normalizePath(name, false, archive_name);
            if (e.type == ENTRY_DIRECTORY) archive_name.trimTrailingSeparators();
            e.archive_name.assign(archive_name.data(), archive_name.size());
            entries.push_back(std::move(e));
        }
        pos += record_length;
    }
    return true;
}

bool read_zip_directory(const char* mount_point, const char* archive_path, bool* opened,
                        BufferPtr<MappedFileBuffer>& buffer, ZipEntries& entries) {
    buffer = map_file(archive_path, opened);
    // An empty file, or a mapping without data, fails without parsing; *opened still tells whether
    // the file was there.
    if (!buffer || buffer->size() == 0 || !buffer->data()) return false;
    return parse_zip_directory(buffer->data(), buffer->size(), mount_point, archive_path, entries);
}

namespace {

// Raw deflate of `in` into `out`, in chunks that fit zlib's 32-bit counts.
// Returns the bytes produced; *complete when the stream ended exactly there.
std::uint64_t inflate_raw(const std::uint8_t* in, std::uint64_t in_size, std::uint8_t* out, std::uint64_t out_size,
                          bool* complete) {
    *complete = false;
    z_stream zs{};
    // A window size of -15 makes zlib read raw deflate without a zlib header, the way zip stores
    // it.
    if (inflateInit2(&zs, -15) != Z_OK) return 0;
    // Chunks of 1 GiB keep avail_in and avail_out within zlib's 32-bit uInt; the next chunk is
    // handed over only once the current one is used up.
    constexpr std::uint64_t kChunk = 1u << 30;
    std::uint64_t in_left = in_size, out_left = out_size;
    zs.next_in = const_cast<Bytef*>(in);
    zs.next_out = out;
    int ret = Z_OK;
    for (;;) {
        if (zs.avail_in == 0 && in_left > 0) {
            zs.avail_in = static_cast<uInt>(std::min(in_left, kChunk));
            in_left -= zs.avail_in;
        }
        if (zs.avail_out == 0 && out_left > 0) {
            zs.avail_out = static_cast<uInt>(std::min(out_left, kChunk));
            out_left -= zs.avail_out;
        }
        ret = inflate(&zs, Z_NO_FLUSH);
        // Any result other than Z_OK ends the loop: stream end, corrupt data, or Z_BUF_ERROR once
        // no further progress is possible.
        if (ret != Z_OK) break;
    }
    const std::uint64_t produced = out_size - out_left - zs.avail_out;
    inflateEnd(&zs);
    *complete = ret == Z_STREAM_END && produced == out_size;
    return produced;
}

}  // namespace

BufferPtr<> load_zip_entry(const std::uint8_t* data, std::uint64_t size, const ZipEntry& entry) {
    const char* name = entry.archive_name.c_str();
    if (!data || !fits(entry.offset, kLocalSize, size) || le32(data + entry.offset) != kLocalSignature) {
        ko::log(kCategory, ko::LOG_ERROR, "Invalid local file header: %s", name);
        return empty_archive_content();
    }
    const std::uint8_t* local = data + entry.offset;
    const std::uint16_t method = le16(local + 8);
    // The data starts after the 30-byte local header plus the local name and extra lengths, which
    // may differ from the central directory's.
    const std::uint64_t start = entry.offset + kLocalSize + le16(local + 26) + le16(local + 28);
    // Sizes come from the central directory: local ones are 0 under a data
    // descriptor and all ones in ZIP64 archives.
    if (!fits(start, entry.compressed, size)) {
        ko::log(kCategory, ko::LOG_ERROR, "Invalid local file header: %s", name);
        return empty_archive_content();
    }
    const std::uint8_t* in = data + start;

    // Refuse sizes the compressed bytes cannot produce, before allocating them.
    bool plausible = false;
    if (method == 0) {
        plausible = entry.compressed == entry.uncompressed;
    } else if (method == 8) {
        // Deflate expands at most 1032 times, plus a little for the stream's ends.
        constexpr std::uint64_t kMaxRatio = 1032, kSlack = 1024;
        const std::uint64_t beyond = entry.uncompressed - std::min(entry.uncompressed, kSlack);
        // Rounded up: for 1033024 bytes, beyond is 1032000, so at least 1000 compressed bytes are
        // needed.
        plausible = entry.compressed >= beyond / kMaxRatio + (beyond % kMaxRatio != 0);
    } else {
        ko::log(kCategory, ko::LOG_ERROR, "Unsupported compression method %u: %s", unsigned{method}, name);
        return empty_archive_content();
    }
    if (!plausible) {
        ko::log(kCategory, ko::LOG_ERROR, "Zip entry %s has sizes its data can't have (%llu from %llu bytes).", name,
                static_cast<unsigned long long>(entry.uncompressed),
                static_cast<unsigned long long>(entry.compressed));
        return empty_archive_content();
    }

    // Allocated only after the checks above, so a forged size cannot ask for more than about 1032
    // times the compressed bytes plus the slack.
    BufferPtr<SharedBuffer> content = SharedBuffer::create(entry.uncompressed);
    if (!content) {
        ko::log(kCategory, ko::LOG_ERROR, "Not enough memory to decompress: %s", name);
        return empty_archive_content();
    }
    std::uint8_t* out = content->mutableData();
    if (method == 0) {
        if (entry.uncompressed) std::memcpy(out, in, static_cast<std::size_t>(entry.uncompressed));
    } else {
        bool complete = false;
        const std::uint64_t produced = inflate_raw(in, entry.compressed, out, entry.uncompressed, &complete);
        if (!complete) {
            // The missing tail is zeroed so the buffer never holds uninitialised memory, and the
            // partial content is still returned.
            std::memset(out + produced, 0, static_cast<std::size_t>(entry.uncompressed - produced));
            ko::log(kCategory, ko::LOG_ERROR, "Can't inflate %s: %llu of %llu bytes produced.", name,
                    static_cast<unsigned long long>(produced), static_cast<unsigned long long>(entry.uncompressed));
        }
    }
    return content;
}

}  // namespace kovfs
