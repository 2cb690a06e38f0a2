// The KOCZ reader and driver over archives made by a test builder that
// follows the layout, and over damaged ones.

#include <string>

#include <gtest/gtest.h>

#include "kovfs/IFile.h"
#include "kovfs/drivers/KOCZDriver.h"
#include "kovfs/support/ArchiveBuilders.h"
#include "kovfs/support/TempDir.h"

using namespace kovfs_test;

namespace {

// Views the string's bytes as uint8_t without copying them, so the string must outlive the
// pointer.
const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// "<null>" keeps a null buffer apart from an empty one; the damaged-load cases expect "", so they
// get an empty buffer that is not null.
std::string text_of(const kovfs::BufferPtr<>& b) {
    return b ? std::string(reinterpret_cast<const char*>(b->data()), b->size()) : std::string("<null>");
}

// Three files: a stored one whose 11 bytes include a zero byte and that carries string and int
// metadata, a compressed one of 5003 bytes with a float and two ints, and one with no metadata.
// The names mix case so the lower-cased listing can be checked.
std::vector<KoczFileSpec> sample_files() {
    KoczFileSpec stored{"Models/Tree.BIN", std::string("plain\0bytes", 11)};
    stored.mtime = 1234;
    stored.strings = {{"kind", "oak"}};
    stored.ints = {{"lod", -3}};
    KoczFileSpec packed{"models/Big.txt", std::string(5000, 'b') + "end"};
    packed.compress = true;
    packed.mtime = 99;
    packed.floats = {{"scale", 2.5}};
    packed.ints = {{"lod", 7}, {"count", 1}};
    KoczFileSpec bare{"bare.dat", "no metadata"};
    return {stored, packed, bare};
}

// "Empty/" ends with a slash, yet it is listed as "/pack/empty".
std::vector<KoczDirSpec> sample_dirs() { return {{"Models", 555}, {"Empty/", 777}}; }

// Mounts at "/pack/" with id 3. The message buffer is copied into error even when the factory
// returns null, so callers can check an empty message on failure too.
DriverHolder make(const std::string& source, std::string* error = nullptr) {
    char text[512] = "";
    bool exclusive = true;
    DriverHolder d(kovfs::KOCZDriver::create(3, source.c_str(), source.c_str(), "/pack/", "", text, sizeof text,
                                             &exclusive));
    EXPECT_FALSE(exclusive);
    if (error) *error = text;
    return d;
}

class KoczDriverTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir / "pack.kocz", build_kocz(sample_files(), sample_dirs()).bytes); }
    TempDir dir;
};

// Files come first in archive order, then directories, at indices 3 and 4. Unlike the directory
// driver, the vfs path is lower-cased as well. "pack" without an extension resolves to pack.kocz,
// as source_path shows.
TEST_F(KoczDriverTest, ListsFilesThenDirectoriesUnderLowerCasePaths) {
    DriverHolder d = make(dir / "pack");
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->type_name(), "KOCZDriver");
    EXPECT_EQ(std::string(d->source_path()), dir / "pack.kocz");
    const std::vector<ListedEntry> e = list_entries(*d);
    ASSERT_EQ(e.size(), 5u);
    const char* expected[] = {"/pack/models/tree.bin", "/pack/models/big.txt", "/pack/bare.dat", "/pack/models",
                              "/pack/empty"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e[i].index, i);
        EXPECT_EQ(e[i].lower, expected[i]);
        EXPECT_EQ(e[i].vfs, expected[i]);
        EXPECT_EQ(e[i].type, i < 3 ? 1 : 2);
    }
}

// Index 1 is the compressed file, 5000 + 3 = 5003 bytes with mtime 99, and index 4 is "Empty/"
// with mtime 777. With five entries, index 5 throws for both stat and open, and opening directory
// 3 gives null.
TEST_F(KoczDriverTest, StatOfFilesAndDirectories) {
    DriverHolder d = make(dir / "pack.kocz");
    ASSERT_TRUE(d);
    kovfs::FileStat st;
    d->stat(1, &st);
    EXPECT_EQ(st.size, 5003u);
    EXPECT_EQ(st.mtime, 99);
    EXPECT_EQ(st.type, 1);
    d->stat(4, &st);
    EXPECT_EQ(st.size, 0u);
    EXPECT_EQ(st.mtime, 777);
    EXPECT_EQ(st.type, 2);
    EXPECT_THROW(d->stat(5, &st), std::out_of_range);
    EXPECT_THROW(d->open(5), std::out_of_range);
    EXPECT_EQ(d->open(3), nullptr);
}

TEST_F(KoczDriverTest, ReadsStoredAndCompressedFilesWithMetadata) {
    DriverHolder d = make(dir / "pack");
    ASSERT_TRUE(d);
    kovfs::IFile* f = d->open(0);
    ASSERT_TRUE(f);
    // name() keeps the archive's case under the mount, while source() gives the name stored in the
    // archive.
    EXPECT_STREQ(f->name(), "/pack/Models/Tree.BIN");
    EXPECT_STREQ(f->source(), "Models/Tree.BIN");
    const char* kind = nullptr;
    std::int64_t lod = 0;
    double scale = 0;
    EXPECT_TRUE(f->get_meta_string("kind", &kind));
    EXPECT_STREQ(kind, "oak");
    EXPECT_TRUE(f->get_meta_int("lod", &lod));
    EXPECT_EQ(lod, -3);
    EXPECT_FALSE(f->get_meta_float("lod", &scale));
    EXPECT_TRUE(d->has_open_files());
    EXPECT_EQ(read_all_and_close(f), std::string("plain\0bytes", 11));
    EXPECT_FALSE(d->has_open_files());

    f = d->open(1);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->get_meta_float("scale", &scale));
    EXPECT_DOUBLE_EQ(scale, 2.5);
    EXPECT_TRUE(f->get_meta_int("lod", &lod));
    EXPECT_EQ(lod, 7);
    EXPECT_TRUE(f->get_meta_int("count", &lod));
    EXPECT_EQ(lod, 1);
    // Seeking to exactly the size is allowed and one byte past it is refused.
    EXPECT_TRUE(f->seek(5003));
    EXPECT_FALSE(f->seek(5004));
    EXPECT_TRUE(f->seek(0));
    EXPECT_EQ(read_all_and_close(f), std::string(5000, 'b') + "end");

    f = d->open(2);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->get_meta_string("kind", &kind));
    EXPECT_FALSE(f->get_meta_int("lod", &lod));
    EXPECT_EQ(read_all_and_close(f), "no metadata");
}

// With no file open, release_cached_data drops the archive's view, and the next open maps it
// again. With a file open the view is kept, so that file still reads its content.
TEST_F(KoczDriverTest, ArchiveIsRemappedAfterReleasingCachedData) {
    DriverHolder d = make(dir / "pack");
    ASSERT_TRUE(d);
    d->release_cached_data();
    EXPECT_EQ(read_all_and_close(d->open(2)), "no metadata");
    kovfs::IFile* open = d->open(0);
    d->release_cached_data();  // a file is open: the view stays
    EXPECT_EQ(read_all_and_close(open), std::string("plain\0bytes", 11));
}

// The context counter is global and may already be above zero from earlier tests, so it is
// recorded after the first decompression and must not grow as reads move between the two archives.
TEST_F(KoczDriverTest, ContextsAreReusedAcrossArchives) {
    write_file(dir / "other.kocz", build_kocz(sample_files()).bytes);
    DriverHolder a = make(dir / "pack");
    DriverHolder b = make(dir / "other");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(read_all_and_close(a->open(1)).size(), 5003u);
    const std::uint64_t made = kovfs::zstd_contexts_created();
    EXPECT_GE(made, 1u);
    EXPECT_EQ(read_all_and_close(b->open(1)).size(), 5003u);
    EXPECT_EQ(read_all_and_close(a->open(1)).size(), 5003u);
    EXPECT_EQ(kovfs::zstd_contexts_created(), made);
}

// A missing file gives null with an empty message. An extension in upper case still mounts, and
// its path is kept as given. An empty file fails without a reason, and a wrong version or any
// encryption setting adds its reason to the message.
TEST_F(KoczDriverTest, FactoryErrors) {
    std::string error = "unchanged";
    EXPECT_FALSE(make(dir / "missing", &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(make(dir / "pack.kocz"));
    write_file(dir / "Upper.KOCZ", build_kocz(sample_files()).bytes);
    DriverHolder upper = make(dir / "Upper.KOCZ");
    ASSERT_TRUE(upper);
    EXPECT_EQ(std::string(upper->source_path()), dir / "Upper.KOCZ");

    write_file(dir / "empty.kocz", "");
    EXPECT_FALSE(make(dir / "empty", &error));
    EXPECT_EQ(error, "KOCZDriver: Failed to open kocz archive " + (dir / "empty.kocz") + ".");

    KoczOptions old;
    old.version = 2;
    write_file(dir / "old.kocz", build_kocz(sample_files(), {}, old).bytes);
    EXPECT_FALSE(make(dir / "old", &error));
    EXPECT_EQ(error, "KOCZDriver: Failed to open kocz archive " + (dir / "old.kocz") + ". Reason: archive is broken.");

    KoczOptions marked;
    marked.encryption_marker = 1;
    write_file(dir / "marked.kocz", build_kocz(sample_files(), {}, marked).bytes);
    EXPECT_FALSE(make(dir / "marked", &error));
    EXPECT_EQ(error, "KOCZDriver: Failed to open kocz archive " + (dir / "marked.kocz") +
                         ". Reason: encrypted archive isn't supported.");

    KoczOptions method;
    method.encryption_method = 2;
    write_file(dir / "method.kocz", build_kocz(sample_files(), {}, method).bytes);
    EXPECT_FALSE(make(dir / "method", &error));
    EXPECT_NE(error.find("Reason: encrypted archive isn't supported."), std::string::npos);
}

// ---- The reader over damaged archives ----

struct DirectoryCase {
    const char* what;
    void (*damage)(KoczBytes&);
    const char* reason;
};

class KoczDirectoryRefusal : public ::testing::TestWithParam<DirectoryCase> {};

// On refusal, the returned string holds the reason and both tables stay empty; a good archive
// returns an empty string, as KoczFileLoad checks.
TEST_P(KoczDirectoryRefusal, IsRefusedWithItsReason) {
    KoczBytes k = build_kocz(sample_files(), sample_dirs());
    GetParam().damage(k);
    kovfs::KOCZTables tables;
    EXPECT_EQ(kovfs::read_kocz_archive(bytes_of(k.bytes), k.bytes.size(), "/p/", "t.kocz", tables),
              ko::string(GetParam().reason));
    EXPECT_TRUE(tables.files.empty());
    EXPECT_TRUE(tables.directories.empty());
}

// Used as a size or count far larger than any test archive.
constexpr std::uint64_t kHuge = 0x2000000000000000ull;

// The edits land at fixed distances from the end: size-40 for the directory size, size-16 for the
// encryption marker, size-8 for the version and the last byte for the tag, so 39 bytes cannot hold
// them.
const DirectoryCase kDirectoryCases[] = {
    {"shorter than the footer", [](KoczBytes& k) { k.bytes = k.bytes.substr(k.bytes.size() - 39); },
     "archive is broken"},
    {"wrong tag", [](KoczBytes& k) { k.bytes.back() = 'X'; }, "archive is broken"},
    {"version 2", [](KoczBytes& k) { put32(k.bytes, k.bytes.size() - 8, 2); }, "archive is broken"},
    {"directory larger than the archive", [](KoczBytes& k) { put64(k.bytes, k.bytes.size() - 40, kHuge); },
     "archive is broken"},
    {"directory too small for its method", [](KoczBytes& k) { put64(k.bytes, k.bytes.size() - 40, 3); },
     "archive is broken"},
    {"encryption marker", [](KoczBytes& k) { put64(k.bytes, k.bytes.size() - 16, 5); },
     "encrypted archive isn't supported"},
    {"encryption method", [](KoczBytes& k) { put32(k.bytes, k.directory, 1); }, "encrypted archive isn't supported"},
    {"encryption marker and a directory larger than the archive",
     [](KoczBytes& k) {
         // With both damages present the encryption reason is reported, so the encryption check
         // comes before the size check.
         put64(k.bytes, k.bytes.size() - 16, 5);
         put64(k.bytes, k.bytes.size() - 40, kHuge);
     },
     "encrypted archive isn't supported"},
    {"first block longer than the directory", [](KoczBytes& k) { put64(k.bytes, k.directory + 4, kHuge); },
     "archive is broken"},
    {"name block longer than the directory", [](KoczBytes& k) { put64(k.bytes, k.names_count, 1u << 20); },
     "archive is broken"},
    {"string count", [](KoczBytes& k) { put64(k.bytes, k.strings_count, kHuge); }, "archive is broken"},
    {"float count", [](KoczBytes& k) { put64(k.bytes, k.floats_count, ~0ull); }, "archive is broken"},
    {"int count", [](KoczBytes& k) { put64(k.bytes, k.ints_count, 1000); }, "archive is broken"},
    {"directory count", [](KoczBytes& k) { put64(k.bytes, k.dirs_count, kHuge); }, "archive is broken"},
    {"file count", [](KoczBytes& k) { put64(k.bytes, k.files_count, 0x0555555555555556ull); }, "archive is broken"},
    {"triples asking for more records than exist", [](KoczBytes& k) { put64(k.bytes, k.triples, 2); },
     "archive is broken"},
    {"triples whose sum wraps around",
     [](KoczBytes& k) {
         put64(k.bytes, k.triples + 8, ~0ull);        // file 0 asks for 2^64 - 1 floats
         put64(k.bytes, k.triples + 24 + 8, 2);       // file 1 for two more
     },
     "archive is broken"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KoczDirectoryRefusal, ::testing::ValuesIn(kDirectoryCases), CaseName());

// file is the index of the record to damage, and logged is a piece of text the log must contain.
struct LoadCase {
    const char* what;
    std::size_t file;
    void (*damage)(kovfs::KOCZRecord&);
    const char* logged;
};

class KoczFileLoad : public ::testing::TestWithParam<LoadCase> {};

// The archive itself reads without error. Only a copy of one record is damaged, so the failure
// comes from load_kocz_file, which gives an empty buffer and logs why.
TEST_P(KoczFileLoad, GivesAnEmptyFile) {
    const KoczBytes k = build_kocz(sample_files(), sample_dirs());
    kovfs::KOCZTables tables;
    ASSERT_EQ(kovfs::read_kocz_archive(bytes_of(k.bytes), k.bytes.size(), "/p/", "t.kocz", tables), ko::string());
    kovfs::KOCZRecord r = tables.records.at(GetParam().file);
    GetParam().damage(r);
    LogCapture log;
    const kovfs::BufferPtr<> b = kovfs::load_kocz_file(bytes_of(k.bytes), k.bytes.size(), r, "/p/f");
    EXPECT_EQ(text_of(b), "");
    EXPECT_NE(log.text().find(GetParam().logged), std::string::npos) << log.text();
}

// An offset 3 below the 64-bit maximum lies past the archive, and adding the 11-byte stored size
// to it would exceed 64 bits. Setting flags[0] on the stored file 0 makes its plain bytes be read
// as compressed. A frame cut short fails when it is decompressed, which logs a different message
// than the other cases.
const LoadCase kLoadCases[] = {
    {"stored data past the end", 0, [](kovfs::KOCZRecord& r) { r.offset = ~0ull - 3; },
     "ERROR   VIDADIDADURU: Can't extract file /p/f."},
    {"stored size past the end", 0, [](kovfs::KOCZRecord& r) { r.stored = r.size = 1u << 30; },
     "Can't extract file /p/f."},
    {"stored size differing from the size", 0, [](kovfs::KOCZRecord& r) { r.size = 4; }, "Can't extract file /p/f."},
    {"compressed size differing from the frame", 1, [](kovfs::KOCZRecord& r) { r.size = 10; },
     "Can't extract file /p/f."},
    {"compressed data that is no frame", 0, [](kovfs::KOCZRecord& r) { r.flags[0] = 1; },
     "Can't extract file /p/f."},
    {"compressed data cut short", 1, [](kovfs::KOCZRecord& r) { r.stored -= 4; }, "Can't decompress file /p/f."},
};

INSTANTIATE_TEST_SUITE_P(Cases, KoczFileLoad, ::testing::ValuesIn(kLoadCases), CaseName());

// The size() of 31 comes from the record, the length of the text. The frame records no content
// size, so loading logs an extract error and reads nothing.
TEST(KoczInput, FrameWithoutContentSizeReadsEmpty) {
    TempDir dir;
    KoczFileSpec f{"nosize.bin", "content without a recorded size"};
    f.compress = true;
    f.content_size = false;
    write_file(dir / "a.kocz", build_kocz({f}).bytes);
    DriverHolder d = make(dir / "a");
    ASSERT_TRUE(d);
    LogCapture log;
    kovfs::IFile* file = d->open(0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 31u);
    EXPECT_EQ(read_all_and_close(file), "");
    EXPECT_NE(log.text().find("Can't extract file /pack/nosize.bin."), std::string::npos) << log.text();
}

TEST(KoczInput, NameSlicesAreBoundedByTheNameBlock) {
    KoczBytes k = build_kocz({{"first.txt", "1"}, {"second.txt", "2"}});
    // File 0's name starts beyond the block; file 1's runs past its end.
    put64(k.bytes, k.file_names, 1u << 20);
    put64(k.bytes, k.file_names + 16 + 8, 1u << 20);
    kovfs::KOCZTables tables;
    ASSERT_EQ(kovfs::read_kocz_archive(bytes_of(k.bytes), k.bytes.size(), "/p/", "t.kocz", tables), ko::string());
    ASSERT_EQ(tables.files.size(), 2u);
    EXPECT_TRUE(tables.files[0].name.empty());
    EXPECT_FALSE(tables.files[0].listed);  // a file without a name is not listed
    // File 1's name is cut to what is left of the name block: 11 bytes, the ten characters and the
    // zero byte after them.
    EXPECT_EQ(std::string(tables.files[1].name.data(), tables.files[1].name.size()), std::string("second.txt", 11));
    EXPECT_EQ(std::string(tables.files[1].paths.vfs_path.c_str()), "/p/second.txt");
}

// Files and directories whose paths climb above the mount are left out with a warning. The
// remaining file keeps its archive index 1 rather than taking index 0.
TEST(KoczInput, EntriesLeavingTheMountPointAreNotListed) {
    TempDir dir;
    write_file(dir / "a.kocz", build_kocz({{"../../etc/passwd", "x"}, {"ok.txt", "y"}}, {{"../up"}}).bytes);
    LogCapture log;
    DriverHolder d = make(dir / "a");
    ASSERT_TRUE(d);
    const std::vector<ListedEntry> e = list_entries(*d);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].index, 1u);
    EXPECT_EQ(e[0].vfs, "/pack/ok.txt");
    EXPECT_NE(log.text().find("WARNING VIDADIDADURU: Skipping entry ../../etc/passwd of " + (dir / "a.kocz")),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("Skipping entry ../up"), std::string::npos);
}

}  // namespace
