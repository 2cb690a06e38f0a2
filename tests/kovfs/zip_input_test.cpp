// The zip reader on damaged and hostile input: every case gives a refusal
// or an empty (or zero-filled) entry, never a read outside the archive.

#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kovfs/drivers/ZipDirectory.h"
#include "kovfs/support/ArchiveBuilders.h"
#include "kovfs/support/TempDir.h"

using namespace kovfs_test;

namespace {

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// One stored entry "a.txt" = "hello": central entry at 40, end record at 91.
constexpr std::size_t kCentral = 40;
// The offsets follow from the stored layout: a 30-byte local header, the 5-byte name and 5 data
// bytes end at 40. The 46-byte central header plus the name ends at 91. The 22-byte end record
// then brings the archive to the 113 bytes the first test asserts.
constexpr std::size_t kEnd = 91;

std::string one_entry() { return build_hand_zip({{"a.txt", "hello"}}); }

// The mount prefix defaults to "/m/", and the archive name "test.zip" is the name the expected log
// messages quote.
bool parse(const std::string& zip, kovfs::ZipEntries& entries, const char* mount = "/m/") {
    return kovfs::parse_zip_directory(bytes_of(zip), zip.size(), mount, "test.zip", entries);
}

// Every load in these tests, damaged ones included, is expected to return a buffer. Failures show
// as empty or zero-filled content, and a null buffer becomes an empty string after the expectation
// has failed.
std::string load(const std::string& zip, const kovfs::ZipEntry& e) {
    kovfs::BufferPtr<> b = kovfs::load_zip_entry(bytes_of(zip), zip.size(), e);
    EXPECT_TRUE(b);
    return b ? std::string(reinterpret_cast<const char*>(b->data()), b->size()) : std::string();
}

// Baseline for the damaged cases: the intact archive parses to one entry whose path is the mount
// prefix joined to the stored name.
TEST(ZipInput, HandMadeArchiveReads) {
    const std::string zip = one_entry();
    ASSERT_EQ(zip.size(), 113u);
    kovfs::ZipEntries entries;
    ASSERT_TRUE(parse(zip, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].paths.vfs_path.c_str(), "/m/a.txt");
    EXPECT_EQ(entries[0].archive_name, "a.txt");
    EXPECT_EQ(load(zip, entries[0]), "hello");
}

struct DirectoryCase {
    const char* what;
    void (*damage)(std::string&);
    const char* logged;  // expected in the log, or "" for a silent refusal
};

class ZipDirectoryRefusal : public ::testing::TestWithParam<DirectoryCase> {};

// Each case damages a fresh copy of the one-entry archive, and a refusal must also leave the entry
// list empty. An empty logged string skips the log check rather than asserting that the log stayed
// quiet.
TEST_P(ZipDirectoryRefusal, IsRefused) {
    std::string zip = one_entry();
    GetParam().damage(zip);
    kovfs::ZipEntries entries;
    LogCapture log;
    EXPECT_FALSE(parse(zip, entries));
    EXPECT_TRUE(entries.empty());
    if (*GetParam().logged) {
        EXPECT_NE(log.text().find(GetParam().logged), std::string::npos) << log.text();
    }
}

// Offsets from kEnd address the end record's entry count (+8), directory size (+12) and directory
// offset (+16). Offsets from kCentral address the central header's name, extra and comment lengths
// (+28, +30, +32). Each case breaks just one of these fields.
const DirectoryCase kDirectoryCases[] = {
    {"shorter than an end record", [](std::string& z) { z.resize(21); }, ""},
    {"no end record", [](std::string& z) { z[kEnd] = 'X'; }, ""},
    {"central directory size 0", [](std::string& z) { put32(z, kEnd + 12, 0); }, ""},
    {"central signature", [](std::string& z) { z[kCentral] = 'X'; }, "Zip file test.zip is broken."},
    {"count beyond the directory", [](std::string& z) { put16(z, kEnd + 8, 2); }, "Zip file test.zip is broken."},
    {"count that cannot fit", [](std::string& z) { put16(z, kEnd + 8, 0xFFFF); }, "Zip file test.zip is broken."},
    {"directory offset past the end", [](std::string& z) { put32(z, kEnd + 16, 0xFFFFFF00u); },
     "Zip file test.zip is broken."},
    {"name length past the end", [](std::string& z) { put16(z, kCentral + 28, 0xFFFF); },
     "Zip file test.zip is broken."},
    {"extra length past the end", [](std::string& z) { put16(z, kCentral + 30, 200); }, "Zip file test.zip is broken."},
    {"comment length past the end", [](std::string& z) { put16(z, kCentral + 32, 60); },
     "Zip file test.zip is broken."},
    {"entry cut by the end of the file",
     [](std::string& z) {
         // Move the end record up so the central entry hangs over the end.
         std::string end = z.substr(kEnd);
         // Keeps the local entry and only the first 20 bytes of the 46-byte central header, then
         // appends the end record with its directory offset (+16) set to 40. The directory thus
         // starts inside the file but runs past its end.
         z.resize(kCentral + 20);
         put32(end, 16, kCentral);
         z += end;
     },
     ""},
    {"ZIP64 locator pointing past the end",
     [](std::string& z) {
         // A 20-byte ZIP64 locator is inserted just before the end record, whose offset field at
         // +8 points far outside the archive. The insertion moves the end record back 20 bytes,
         // where the parser must still find it.
         std::string locator(20, '\0');
         put32(locator, 0, 0x07064b50);
         put64(locator, 8, 0xFFFFFFFFFFFFull);
         z.insert(kEnd, locator);
     },
     "Can't read EndOfCentralDirectoryRecord64. File: test.zip"},
    {"ZIP64 record without its signature",
     [](std::string& z) {
         std::string locator(20, '\0');
         put32(locator, 0, 0x07064b50);
         put64(locator, 8, 0);  // the local header is no ZIP64 record
         z.insert(kEnd, locator);
     },
     "Can't read EndOfCentralDirectoryRecord64. File: test.zip"},
    {"ZIP64 count too large",
     [](std::string& z) {
         // A 56-byte ZIP64 end record with its signature and a directory offset of 40, but an
         // entry count of 2^62 at +32. The locator points at kEnd, where the record sits after the
         // insertion, so only the count is wrong.
         std::string record(56, '\0'), locator(20, '\0');
         put32(record, 0, 0x06064b50);
         put64(record, 32, 0x4000000000000000ull);
         put64(record, 48, kCentral);
         put32(locator, 0, 0x07064b50);
         put64(locator, 8, kEnd);
         z.insert(kEnd, record + locator);
     },
     "Zip file test.zip is broken."},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZipDirectoryRefusal, ::testing::ValuesIn(kDirectoryCases), CaseName());

struct LoadCase {
    const char* what;
    void (*damage)(std::string& zip, kovfs::ZipEntry& entry);
    std::string expected;
    const char* logged;
};

class ZipEntryLoad : public ::testing::TestWithParam<LoadCase> {};

// The archive is parsed before the damage, so the entry starts with valid fields. The damage then
// edits the bytes, the entry copy or both, and the log must contain the expected text.
TEST_P(ZipEntryLoad, GivesEmptyOrZeroFilledContent) {
    std::string zip = one_entry();
    kovfs::ZipEntries entries;
    ASSERT_TRUE(parse(zip, entries));
    kovfs::ZipEntry e = entries[0];
    GetParam().damage(zip, e);
    LogCapture log;
    EXPECT_EQ(load(zip, e), GetParam().expected);
    EXPECT_NE(log.text().find(GetParam().logged), std::string::npos) << log.text();
}

// Makes a raw deflate stream (window bits -15, so no zlib header or checksum) in a single Z_FINISH
// call. The deflateBound-sized buffer is large enough for that one call, and the result is then
// trimmed to total_out.
std::string deflated(const std::string& text) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, text.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Replaces the stored data by a deflate stream of `text` cut to `keep` bytes.
void make_deflated(std::string& zip, kovfs::ZipEntry& e, const std::string& text, std::size_t keep) {
    // The first 35 bytes are the local header and the name, and everything after them is dropped,
    // the central directory and end record included. Loading then works from the entry parsed
    // beforehand and the local header, whose method field at offset 8 becomes 8 for deflate.
    const std::string stream = deflated(text).substr(0, keep);
    zip = zip.substr(0, 35) + stream;
    put16(zip, 8, 8);
    e.compressed = stream.size();
    e.uncompressed = text.size();
}

// Each refusal expects empty content; only a deflate stream that starts but then fails gives
// bytes, zero-filled up to the entry's uncompressed size.
const LoadCase kLoadCases[] = {
    {"local signature", [](std::string& z, kovfs::ZipEntry&) { z[0] = 'X'; }, "",
     "ERROR   VIDADIDADURU: Invalid local file header: a.txt"},
    {"local header past the end", [](std::string&, kovfs::ZipEntry& e) { e.offset = 100; }, "",
     "Invalid local file header: a.txt"},
    {"local name length past the end", [](std::string& z, kovfs::ZipEntry&) { put16(z, 26, 0xFFF0); }, "",
     "Invalid local file header: a.txt"},
    {"data past the end", [](std::string&, kovfs::ZipEntry& e) { e.compressed = e.uncompressed = 1000; }, "",
     "Invalid local file header: a.txt"},
    {"stored sizes differ", [](std::string&, kovfs::ZipEntry& e) { e.uncompressed = 4; }, "",
     "Zip entry a.txt has sizes its data can't have"},
    {"unknown method", [](std::string& z, kovfs::ZipEntry&) { put16(z, 8, 12); }, "",
     "Unsupported compression method 12: a.txt"},
    {"deflate size no stream can produce",
     [](std::string& z, kovfs::ZipEntry& e) {
         // The 5 stored bytes stay as compressed data, but the declared uncompressed size is 2^40
         // - 1, far beyond anything 5 bytes of deflate can expand to.
         put16(z, 8, 8);
         e.uncompressed = 0xFFFFFFFFFFull;
     },
     "", "Zip entry a.txt has sizes its data can't have"},
    {"deflate stream of garbage",
     [](std::string& z, kovfs::ZipEntry&) {
         // The first data byte's block-type bits take the reserved value, so inflating fails at
         // once, and the 5-byte output sized from the entry stays all zero.
         put16(z, 8, 8);
         z[35] = '\xff';  // reserved block type
     },
     std::string(5, '\0'), "Can't inflate a.txt"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZipEntryLoad, ::testing::ValuesIn(kLoadCases), CaseName());

// The 2036-byte text (36 distinct characters then 2000 'q') is deflated and cut to 20 bytes, so
// inflating stops early. The text holds no zero byte, so the position of the last non-zero output
// byte gives the produced count, and the log must report that count.
TEST(ZipInput, DeflateStreamCutShortLeavesTheRestZero) {
    std::string zip = one_entry();
    kovfs::ZipEntries entries;
    ASSERT_TRUE(parse(zip, entries));
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz" + std::string(2000, 'q');
    make_deflated(zip, entries[0], text, 20);
    LogCapture log;
    const std::string got = load(zip, entries[0]);
    ASSERT_EQ(got.size(), text.size());
    const std::size_t produced = got.find_last_not_of('\0') + 1;
    EXPECT_GT(produced, 0u);
    EXPECT_LT(produced, text.size());
    EXPECT_EQ(got.substr(0, produced), text.substr(0, produced));
    EXPECT_NE(log.text().find("Can't inflate a.txt: " + std::to_string(produced) + " of 2036 bytes produced."),
              std::string::npos)
        << log.text();
}

TEST(ZipInput, DeflatedEntryWithinItsBoundsInflates) {
    std::string zip = one_entry();
    kovfs::ZipEntries entries;
    ASSERT_TRUE(parse(zip, entries));
    // 1032 to 1 is what deflate can reach: a long run is within bounds.
    const std::string text(200000, 'z');
    // Passing npos as keep makes substr keep the whole stream, so the entry must inflate back to
    // all 200000 bytes.
    make_deflated(zip, entries[0], text, std::string::npos);
    EXPECT_EQ(load(zip, entries[0]), text);
}

// Names that climb above the root through '..' are skipped with a warning, while a leading '/' is
// dropped and '.' segments removed rather than refused. Three entries are skipped before the kept
// ones, so loading the second kept entry checks that its offset still leads to its own data.
TEST(ZipInput, EntriesLeavingTheMountPointAreSkipped) {
    const std::string zip = build_hand_zip({{"../evil.txt", "x"},
                                            {"ok/../../up.txt", "y"},
                                            {"sub/.x/../../../z.txt", "z"},
                                            {"/abs/name.txt", "a"},
                                            {"fine/./name.txt", "b"}});
    kovfs::ZipEntries entries;
    LogCapture log;
    ASSERT_TRUE(parse(zip, entries, "/mnt/"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].paths.vfs_path.c_str(), "/mnt/abs/name.txt");
    EXPECT_STREQ(entries[1].paths.vfs_path.c_str(), "/mnt/fine/name.txt");
    EXPECT_EQ(load(zip, entries[1]), "b");
    const std::string& text = log.text();
    EXPECT_NE(text.find("WARNING VIDADIDADURU: Skipping entry ../evil.txt of test.zip"), std::string::npos) << text;
    EXPECT_NE(text.find("Skipping entry ok/../../up.txt"), std::string::npos);
    EXPECT_NE(text.find("Skipping entry sub/.x/../../../z.txt"), std::string::npos);
}

TEST(ZipInput, DirectoryEntryLosesItsTrailingSeparator) {
    // Type 2 marks a directory and type 1 a file, and lower_path is the lower-cased form of
    // vfs_path.
    const std::string zip = build_hand_zip({{"Dir/", "", 0x10}, {"Dir/Inner/", "", 0x10}, {"plain/", ""}});
    kovfs::ZipEntries entries;
    ASSERT_TRUE(parse(zip, entries, "/mnt/"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0].paths.vfs_path.c_str(), "/mnt/Dir");
    EXPECT_STREQ(entries[0].paths.lower_path.c_str(), "/mnt/dir");
    EXPECT_EQ(entries[0].archive_name, "Dir");
    EXPECT_EQ(entries[0].type, 2);
    EXPECT_STREQ(entries[1].paths.vfs_path.c_str(), "/mnt/Dir/Inner");
    // Without the attribute bit a name ending with '/' is a file.
    EXPECT_EQ(entries[2].type, 1);
}

// The extra field opens with an unrelated 9-byte field (4-byte header, 5 data bytes). The ZIP64
// field with id 1 and 16 data bytes, giving both sizes as 5, is reached only by stepping over that
// field's declared length.
TEST(ZipInput, Zip64ExtraFieldIsFoundAmongOthers) {
    std::string extra;
    extra.append(4, '\0');  // an unrelated field first: id 0x5455, 5 bytes
    put16(extra, 0, 0x5455);
    put16(extra, 2, 5);
    extra.append(5, '\x01');
    std::string zip64(4 + 16, '\0');
    put16(zip64, 0, 1);
    put16(zip64, 2, 16);
    put64(zip64, 4, 5);  // uncompressed
    put64(zip64, 12, 5);  // compressed
    extra += zip64;
    const std::string zip = build_hand_zip({{"a.txt", "hello", 0, extra, true}});
    kovfs::ZipEntries entries;
    ASSERT_TRUE(parse(zip, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].uncompressed, 5u);
    EXPECT_EQ(entries[0].compressed, 5u);
    EXPECT_EQ(load(zip, entries[0]), "hello");
}

// DOS dates pack year - 1980 from bit 9, month from bit 5 and day in bits 0-4. Times pack hours
// from bit 11, minutes from bit 5 and halved seconds in bits 0-4, so 15 means 30 seconds. Any
// invalid field makes the result 0.
TEST(ZipInput, DosTimes) {
    // 2020-05-17 13:45:30
    const std::uint16_t date = static_cast<std::uint16_t>(((2020 - 1980) << 9) | (5 << 5) | 17);
    const std::uint16_t time = static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 15);
    EXPECT_EQ(kovfs::dos_time_to_unix(time, date), 1589723130);
    // 0x21 is (1 << 5) | 1: month 1, day 1, year offset 0.
    EXPECT_EQ(kovfs::dos_time_to_unix(0, 0x21), 315532800);  // 1980-01-01
    EXPECT_EQ(kovfs::dos_time_to_unix(0, 0), 0);               // month 0
    EXPECT_EQ(kovfs::dos_time_to_unix(0, (1 << 5) | 0), 0);    // day 0
    EXPECT_EQ(kovfs::dos_time_to_unix(0, ((2021 - 1980) << 9) | (2 << 5) | 29), 0);  // not a leap year
    // Hour 24 is out of range.
    EXPECT_EQ(kovfs::dos_time_to_unix(24 << 11, 0x21), 0);
    // A seconds field of 30 doubles to 60, one past the last valid second.
    EXPECT_EQ(kovfs::dos_time_to_unix(30, 0x21), 0);  // 60 seconds
}

// A 300-byte archive comment follows the end record, so the record is not in the last 22 bytes and
// must be searched for before the comment.
TEST(ZipInput, EndRecordIsFoundBehindAComment) {
    const std::string zip = build_hand_zip({{"a.txt", "hello"}}, std::string(300, 'c'));
    kovfs::ZipEntries entries;
    ASSERT_TRUE(parse(zip, entries));
    EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
