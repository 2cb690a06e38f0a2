// The zip driver over archives written by Python's zipfile at test time.

#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kovfs/IFile.h"
#include "kovfs/JsonError.h"
#include "kovfs/drivers/ZDriver.h"
#include "kovfs/support/ArchiveBuilders.h"
#include "kovfs/support/TempDir.h"

using namespace kovfs_test;

namespace {

// Builds the shared archive: a stored entry of binary bytes, a deflated entry of 11000 bytes, an
// empty directory, a root metadata file with comments and typed values, and a nested metadata file
// that is not JSON. The archive comment follows the end record, so the reader must find that
// record before the trailing bytes. Both dates use even seconds, which a zip's DOS time holds
// exactly.
const char* kMakeZip = R"PY(
import sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path, 'w') as z:
    z.comment = b'a comment after the end record'
    zi = zipfile.ZipInfo('Models/Tree.BIN', date_time=(2020, 5, 17, 13, 45, 30))
    z.writestr(zi, b'stored bytes\x00\x01\xff')
    zi = zipfile.ZipInfo('Models/big.txt', date_time=(1999, 12, 31, 23, 59, 58))
    zi.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(zi, b'deflate me ' * 1000)
    z.mkdir('Empty')
    z.writestr('.metadata.json', '''{
        // comments are allowed
        "Models/Tree.BIN": {"lod": {"type": "int", "value": 3},
                            "kind": {"type": "string", "value": "oak"}},
        "Models/big.txt": {"scale": {"type": "float", "value": 2.5}}
    }''')
    z.writestr('Sub/.metadata.json', 'not json at all')
)PY";

// timegm reads the fields as UTC, so the expected times do not depend on the machine's time zone.
std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<std::int64_t>(timegm(&t));
}

std::uint32_t crc_of(const std::string& s) {
    // zlib's crc32 started from 0 gives the standard CRC-32 of the bytes, the checksum a zip
    // records for each entry.
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Calls the factory with id 7 and tag "tag", passing source both as the path and as the source.
// The error text and exclusive flag are handed back only when the caller asks. text starts empty,
// so a failure that writes nothing yields "".
DriverHolder make(const std::string& source, const char* mount = "/mnt/", std::string* error = nullptr,
                  bool* exclusive_out = nullptr) {
    char text[512] = "";
    bool exclusive = false;
    DriverHolder d(kovfs::ZDriver::create(7, source.c_str(), source.c_str(), mount, "tag", text, sizeof text,
                                          &exclusive));
    if (error) *error = text;
    if (exclusive_out) *exclusive_out = exclusive;
    return d;
}

std::uint64_t index_of(kovfs::IDriver& d, const std::string& vfs) {
    for (const ListedEntry& e : list_entries(d))
        if (e.vfs == vfs) return e.index;
    // A missing entry is recorded as a non-fatal failure, and ~0ull is returned so the test can
    // carry on with its other checks.
    ADD_FAILURE() << "no entry " << vfs;
    return ~0ull;
}

class ZipDriverTest : public ::testing::Test {
protected:
    // An assert in SetUp stops the test before its body when python3 cannot build the archive.
    void SetUp() override { ASSERT_TRUE(run_python(kMakeZip, {dir / "data.zip"})); }
    TempDir dir;
};

TEST_F(ZipDriverTest, ListsEntriesWithRecordAndWithoutRootMetadata) {
    bool exclusive = false;
    std::string error;
    // The source has no extension; the factory finds data.zip, as the source_path check below
    // confirms, while source() keeps the name as given.
    DriverHolder d = make(dir / "data", "/mnt/", &error, &exclusive);
    ASSERT_TRUE(d);
    EXPECT_TRUE(exclusive);
    EXPECT_EQ(error, "");
    EXPECT_STREQ(d->type_name(), "ZipDriver");
    EXPECT_EQ(std::string(d->source_path()), dir / "data.zip");
    EXPECT_EQ(std::string(d->source()), dir / "data");
    EXPECT_STREQ(d->mount_point(), "/mnt/");
    EXPECT_STREQ(d->tag(), "tag");
    EXPECT_EQ(d->id(), 7u);
    EXPECT_EQ(d->mount_count(), 1);

    const std::vector<ListedEntry> entries = list_entries(*d);
    // Four entries: the root .metadata.json is taken as metadata and not listed, while the one
    // under Sub is. Order and indices follow the archive. Type 1 is a file and 2 a directory, and
    // the directory stored as "Empty/" is listed without its slash.
    ASSERT_EQ(entries.size(), 4u);
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"/mnt/Models/Tree.BIN", 1}, {"/mnt/Models/big.txt", 1}, {"/mnt/Empty", 2}, {"/mnt/Sub/.metadata.json", 1}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].index, i);
        EXPECT_EQ(entries[i].vfs, expected[i].first);
        EXPECT_EQ(entries[i].type, expected[i].second);
    }
    // lower is the virtual path folded to lower case, beside vfs, which keeps the archive's case.
    EXPECT_EQ(entries[0].lower, "/mnt/models/tree.bin");
    EXPECT_EQ(entries[2].lower, "/mnt/empty");
}

TEST_F(ZipDriverTest, ReadsStoredAndDeflatedEntries) {
    DriverHolder d = make(dir / "data.zip");
    ASSERT_TRUE(d);
    kovfs::IFile* f = d->open(index_of(*d, "/mnt/Models/Tree.BIN"));
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->name(), "/mnt/Models/Tree.BIN");
    EXPECT_EQ(std::string(f->source()), dir / "data.zip");
    // 15 bytes: the 12 of "stored bytes" plus the bytes 0, 1 and 255.
    EXPECT_EQ(f->size(), 15u);
    EXPECT_TRUE(d->has_open_files());
    EXPECT_EQ(read_all_and_close(f), std::string("stored bytes\0\1\xff", 15));
    EXPECT_FALSE(d->has_open_files());

    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "deflate me ";
    f = d->open(index_of(*d, "/mnt/Models/big.txt"));
    ASSERT_TRUE(f);
    kovfs::BufferPtr<> whole = f->get_buffer();
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole->data()), whole->size()), expected);
    // Taking the whole buffer does not move the read position, so reading afterwards still yields
    // the full text.
    EXPECT_EQ(read_all_and_close(f), expected);
    // The content outlives its file.
    EXPECT_EQ(whole->size(), expected.size());
}

TEST_F(ZipDriverTest, StatGivesSizeDosTimePlusCrcAndType) {
    DriverHolder d = make(dir / "data.zip");
    ASSERT_TRUE(d);
    kovfs::FileStat st;
    d->stat(index_of(*d, "/mnt/Models/Tree.BIN"), &st);
    EXPECT_EQ(st.size, 15u);
    EXPECT_EQ(st.type, 1);
    // The expected mtime is the entry's DOS time read as UTC plus the CRC-32 of its content, so
    // stat reports that sum and not the date alone.
    EXPECT_EQ(st.mtime, utc(2020, 5, 17, 13, 45, 30) + crc_of(std::string("stored bytes\0\1\xff", 15)));
    d->stat(index_of(*d, "/mnt/Empty"), &st);
    EXPECT_EQ(st.type, 2);
    EXPECT_EQ(st.size, 0u);
    // The archive lists four entries, so index 99 makes both stat and open throw out_of_range
    // instead of reporting a failure.
    EXPECT_THROW(d->stat(99, &st), std::out_of_range);
    EXPECT_THROW(d->open(99), std::out_of_range);
    // A directory entry has no content, so open returns null.
    EXPECT_EQ(d->open(index_of(*d, "/mnt/Empty")), nullptr);
}

TEST_F(ZipDriverTest, RootMetadataFeedsEntriesByArchiveName) {
    DriverHolder d = make(dir / "data.zip");
    ASSERT_TRUE(d);
    kovfs::IFile* tree = d->open(index_of(*d, "/mnt/Models/Tree.BIN"));
    ASSERT_TRUE(tree);
    std::int64_t lod = 0;
    const char* kind = nullptr;
    double scale = 0;
    // Metadata is looked up by the archive name "Models/Tree.BIN", not by the mounted path, and
    // each value keeps the type given in the JSON.
    EXPECT_TRUE(tree->get_meta_int("lod", &lod));
    EXPECT_EQ(lod, 3);
    EXPECT_TRUE(tree->get_meta_string("kind", &kind));
    EXPECT_STREQ(kind, "oak");
    // A typed getter fails when the stored type differs: lod is an int, so asking for it as a
    // float returns false.
    EXPECT_FALSE(tree->get_meta_float("lod", &scale));
    tree->close();

    kovfs::IFile* big = d->open(index_of(*d, "/mnt/Models/big.txt"));
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->get_meta_float("scale", &scale));
    EXPECT_DOUBLE_EQ(scale, 2.5);
    big->close();

    // A metadata file below the root is an ordinary entry.
    kovfs::IFile* sub = d->open(index_of(*d, "/mnt/Sub/.metadata.json"));
    // The nested file is read as plain bytes; its invalid JSON did not stop the factory.
    EXPECT_EQ(read_all_and_close(sub), "not json at all");
}

TEST_F(ZipDriverTest, SeekIsBoundedBySize) {
    DriverHolder d = make(dir / "data.zip");
    ASSERT_TRUE(d);
    kovfs::IFile* f = d->open(index_of(*d, "/mnt/Models/Tree.BIN"));
    ASSERT_TRUE(f);
    // Seeking to exactly the size is allowed and leaves nothing to read. One byte further fails,
    // and the position stays at 15.
    EXPECT_TRUE(f->seek(15));
    char c;
    EXPECT_EQ(f->read(&c, 1), 0u);
    EXPECT_FALSE(f->seek(16));
    EXPECT_EQ(f->tell(), 15u);
    // Offset 13 holds the byte 1: "stored bytes" fills offsets 0 to 11, then 0 sits at 12 and 255
    // at 14.
    EXPECT_TRUE(f->seek(13));
    EXPECT_EQ(f->read(&c, 1), 1u);
    EXPECT_EQ(c, '\1');
    // Archive files are read-only: a write stores nothing and returns 0.
    EXPECT_EQ(f->write("x", 1), 0u);
    f->close();
}

TEST_F(ZipDriverTest, ArchiveIsUnmappedWhileNoFileIsOpen) {
    DriverHolder d = make(dir / "data.zip");
    ASSERT_TRUE(d);
    const std::uint64_t i = index_of(*d, "/mnt/Models/Tree.BIN");
    kovfs::IFile* a = d->open(i);
    ASSERT_TRUE(a);
    d->release_cached_data();  // a file is open: the view stays
    EXPECT_EQ(read_all_and_close(a), std::string("stored bytes\0\1\xff", 15));
    // With no file open, the view is released; the next open must map the archive again and still
    // read the same bytes.
    d->release_cached_data();
    EXPECT_EQ(read_all_and_close(d->open(i)), std::string("stored bytes\0\1\xff", 15));
}

TEST_F(ZipDriverTest, FactoryFindsTheArchiveByItsExtension) {
    EXPECT_TRUE(make(dir / "data"));
    EXPECT_TRUE(make(dir / "data.zip"));
    // The same archive under an upper-case ".ZIP" name, given in full, also opens.
    ASSERT_TRUE(run_python(kMakeZip, {dir / "Upper.ZIP"}));
    DriverHolder upper = make(dir / "Upper.ZIP");
    ASSERT_TRUE(upper);
    EXPECT_EQ(std::string(upper->source_path()), dir / "Upper.ZIP");

    std::string error = "unchanged";
    // A source with no matching file is a plain failure: a null driver and empty error text, which
    // overwrites "unchanged".
    EXPECT_FALSE(make(dir / "missing", "/mnt/", &error));
    EXPECT_EQ(error, "");

    write_file(dir / "junk.zip", std::string(100, 'j'));
    // Bytes that are not a zip give a null driver and an error naming the path that was found,
    // junk.zip.
    EXPECT_FALSE(make(dir / "junk", "/mnt/", &error));
    EXPECT_EQ(error, "ZipDriver: Failed to open zip archive " + (dir / "junk.zip") + ".");

    write_file(dir / "empty.zip", "");
    EXPECT_FALSE(make(dir / "empty.zip", "/mnt/", &error));
    EXPECT_EQ(error, "ZipDriver: Failed to open zip archive " + (dir / "empty.zip") + ".");
}

TEST_F(ZipDriverTest, ErrorTextIsBoundedByItsCapacity) {
    write_file(dir / "junk.zip", "not a zip");
    char text[16];
    std::memset(text, 'x', sizeof text);
    bool exclusive = true;
    const std::string source = dir / "junk.zip";
    // Only 10 of the 16 bytes are offered as capacity. exclusive starts true to show that a
    // failure sets it false.
    EXPECT_EQ(kovfs::ZDriver::create(1, source.c_str(), source.c_str(), "/m/", "", text, 10, &exclusive), nullptr);
    EXPECT_FALSE(exclusive);
    // The message is cut to 9 characters with the terminator in text[9]. text[10] keeps its 'x',
    // so nothing is written past the given capacity.
    EXPECT_EQ(std::string(text), "ZipDriver");
    EXPECT_EQ(text[10], 'x');
}

TEST(ZipDriverMetadata, MalformedRootMetadataFailsTheFactory) {
    TempDir dir;
    ASSERT_TRUE(run_python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.txt', b'a')
    z.writestr('.metadata.json', '{"a.txt": {"k": {"type": "int", "value": "three"}}}')
)PY",
                           {dir / "bad.zip"}));
    const std::string source = dir / "bad.zip";
    char text[64] = "";
    bool exclusive = false;
    try {
        // A value of the wrong type in the root metadata is not reported through the error text;
        // create throws ko::JsonError instead.
        kovfs::ZDriver::create(1, source.c_str(), source.c_str(), "/m/", "", text, sizeof text, &exclusive);
        FAIL() << "no exception";
    } catch (const ko::JsonError& e) {
        EXPECT_STREQ(e.what(), "json type error");
    }
}

// Root metadata beyond the limits fails the factory before it is parsed; an
// entry recorded as too large is not even inflated.
TEST(ZipDriverMetadata, HostileRootMetadataFailsTheFactory) {
    TempDir dir;
    // The first archive holds 300000 opening brackets, past the 32-level limit. The second holds
    // '{"a": [' (7 bytes), 3000000 zeros joined by 2999999 commas, and ']}' (2 bytes): 6000008
    // bytes in all, above the 4194304-byte limit. Deflate keeps both archives small on disk.
    ASSERT_TRUE(run_python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('.metadata.json', '[' * 300000)
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('.metadata.json', '{"a": [' + ','.join(['0'] * 3000000) + ']}')
)PY",
                           {dir / "deep.zip", dir / "large.zip"}));
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"deep.zip", "JSON error: metadata nested deeper than 32 levels"},
        {"large.zip", "JSON error: metadata of 6000008 bytes is larger than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        const std::string source = dir / c.name;
        char text[64] = "";
        bool exclusive = false;
        try {
            kovfs::ZDriver::create(1, source.c_str(), source.c_str(), "/m/", "", text, sizeof text, &exclusive);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const ko::JsonError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(ZipDriverStream, ArchiveWrittenToAnUnseekableStream) {
    TempDir dir;
    // Written through a pipe, zipfile puts the sizes in data descriptors:
    // the local headers carry zeros.
    ASSERT_TRUE(run_python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.stdout.buffer, 'w', compression=zipfile.ZIP_DEFLATED) as z:
    z.writestr('one.txt', b'first ' * 300)
    z.writestr('two.bin', bytes(range(256)) * 4)
)PY",
                           {}, dir / "piped.zip"));
    DriverHolder d = make(dir / "piped.zip");
    ASSERT_TRUE(d);
    // one.txt holds 1800 bytes; two.bin holds 1024 bytes, every byte value four times over.
    std::string first;
    for (int i = 0; i < 300; ++i) first += "first ";
    std::string second;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 256; ++i) second.push_back(static_cast<char>(i));
    EXPECT_EQ(read_all_and_close(d->open(index_of(*d, "/mnt/one.txt"))), first);
    EXPECT_EQ(read_all_and_close(d->open(index_of(*d, "/mnt/two.bin"))), second);
}

TEST(ZipDriverZip64, SixtyFiveThousandEntries) {
    TempDir dir;
    // 65536 entries is one more than the end record's 16-bit count can hold, so zipfile writes
    // zip64 end records and the driver must take the count from them.
    ASSERT_TRUE(run_python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(65536):
        z.writestr('d/%d.txt' % i, str(i))
)PY",
                           {dir / "many.zip"}));
    // Mounted at "/", so each virtual path is "/" followed by the archive name.
    DriverHolder d = make(dir / "many.zip", "/");
    ASSERT_TRUE(d);
    const std::vector<ListedEntry> entries = list_entries(*d);
    ASSERT_EQ(entries.size(), 65536u);
    EXPECT_EQ(entries.back().vfs, "/d/65535.txt");
    // Index 65535, beyond the 16-bit range, opens the last entry, and index 0 opens the first.
    EXPECT_EQ(read_all_and_close(d->open(65535)), "65535");
    EXPECT_EQ(read_all_and_close(d->open(0)), "0");
}

}  // namespace
