// The directory driver and its scanner.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ko/Exception.h"
#include "kovfs/FileMeta.h"
#include "kovfs/IFile.h"
#include "kovfs/JsonError.h"
#include "kovfs/drivers/FSDriver.h"
#include "kovfs/drivers/IDriver.h"
#include "kovfs/drivers/KOCZDriver.h"
#include "kovfs/drivers/ZDriver.h"
#include "kovfs/support/ArchiveBuilders.h"
#include "kovfs/support/TempDir.h"

using namespace kovfs_test;
namespace fs = std::filesystem;

namespace {

// Mounts source at mount with id 11 and tag "t", using the same path as both source and real path.
// exclusive starts as true so the check shows the factory sets it to false. The message buffer
// must stay empty even when the factory returns null, as it does for the bad paths in
// FactoryTakesDirectoriesOnly.
DriverHolder make(const std::string& source, const char* mount = "/mnt/") {
    char text[512] = "";
    bool exclusive = true;
    DriverHolder d(kovfs::FSDriver::create(11, source.c_str(), source.c_str(), mount, "t", text, sizeof text,
                                           &exclusive));
    EXPECT_FALSE(exclusive);
    EXPECT_STREQ(text, "");
    return d;
}

// The captureless lambda converts to the plain callback type and gets the vector back through the
// user pointer. Type 2 entries get a trailing "/" so directories stand out in the expected list.
std::vector<std::string> scanned(const std::string& dir) {
    std::vector<std::string> out;
    kovfs::scan_dir(
        dir.c_str(),
        [](void* user, const char*, const char* name, std::int32_t type) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(name) + (type == 2 ? "/" : ""));
        },
        &out);
    return out;
}

class FSDriverTest : public ::testing::Test {
protected:
    // The Sub directory holds a ".metadata.json" that is not valid JSON, yet the mounts in these
    // tests succeed and do not list it. So that name is left out of the listing in subdirectories
    // without being parsed there, while ".Metadata.json", which differs only in case, is an
    // ordinary file.
    void SetUp() override {
        fs::create_directories(dir / "Data/Sub/Deep");
        fs::create_directories(dir / "Data/EmptyDir");
        write_file(dir / "Data/Sub/Tex.PNG", "png bytes");
        write_file(dir / "Data/Sub/.metadata.json", "never read");
        write_file(dir / "Data/Sub/.Metadata.json", "listed");
        write_file(dir / "Data/b.txt", "bee");
        write_file(dir / "Data/a.txt", "ay");
        write_file(dir / "Data/.hidden", "dot files are ordinary here");
    }
    std::string data() const { return dir / "Data"; }
    TempDir dir;
};

// Names are sorted by byte value, so '.' comes before upper case and upper case before lower case,
// and each directory's contents follow it directly. For example "/mnt/Sub" (2) is followed by its
// children (3 to 5) before "/mnt/a.txt" (6). The lower column lower-cases the whole path.
TEST_F(FSDriverTest, ListsTheTreeDepthFirstInByteOrder) {
    DriverHolder d = make(data());
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->type_name(), "FSDriver");
    EXPECT_EQ(std::string(d->source_path()), data());
    EXPECT_EQ(d->id(), 11u);
    const std::vector<ListedEntry> e = list_entries(*d);
    const std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"/mnt/.hidden", "/mnt/.hidden", 1},
        {"/mnt/EmptyDir", "/mnt/emptydir", 2},
        {"/mnt/Sub", "/mnt/sub", 2},
        {"/mnt/Sub/.Metadata.json", "/mnt/sub/.metadata.json", 1},
        {"/mnt/Sub/Deep", "/mnt/sub/deep", 2},
        {"/mnt/Sub/Tex.PNG", "/mnt/sub/tex.png", 1},
        {"/mnt/a.txt", "/mnt/a.txt", 1},
        {"/mnt/b.txt", "/mnt/b.txt", 1},
    };
    ASSERT_EQ(e.size(), expected.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].index, i);
        EXPECT_EQ(e[i].vfs, std::get<0>(expected[i]));
        EXPECT_EQ(e[i].lower, std::get<1>(expected[i]));
        EXPECT_EQ(e[i].type, std::get<2>(expected[i]));
    }
    // entries() is only on FSDriver, so the listed index is used to reach the real path behind it:
    // index 5 is Tex.PNG and index 2 is Sub.
    auto* fsd = static_cast<kovfs::FSDriver*>(d.get());
    EXPECT_STREQ(fsd->entries()[5].real_path.c_str(), (data() + "/Sub/Tex.PNG").c_str());
    EXPECT_STREQ(fsd->entries()[2].real_path.c_str(), (data() + "/Sub").c_str());
}

// The source is given with a trailing slash, and f->source() returns it unchanged. Index 5 is
// Tex.PNG, whose 9 bytes are "png bytes", and index 2 is Sub. A directory stats with size 0 and
// cannot be opened.
TEST_F(FSDriverTest, OpensStatsAndCountsOpenFiles) {
    DriverHolder d = make(data() + "/");
    ASSERT_TRUE(d);
    kovfs::FileStat st;
    d->stat(5, &st);
    EXPECT_EQ(st.type, 1);
    EXPECT_EQ(st.size, 9u);
    EXPECT_GT(st.mtime, 0);
    d->stat(2, &st);
    EXPECT_EQ(st.type, 2);
    EXPECT_EQ(st.size, 0u);
    EXPECT_THROW(d->stat(100, &st), std::out_of_range);
    EXPECT_EQ(d->open(2), nullptr);

    kovfs::IFile* f = d->open(5);
    ASSERT_TRUE(f);
    // An open IFile counts against the driver until close() runs, which read_all_and_close calls.
    EXPECT_TRUE(d->has_open_files());
    EXPECT_EQ(std::string(f->source()), data() + "/");
    EXPECT_EQ(read_all_and_close(f), "png bytes");
    EXPECT_FALSE(d->has_open_files());

    // A file removed after the mount cannot be opened any more.
    fs::remove(dir / "Data/a.txt");
    // Index 6 is a.txt; the listing made at mount time still holds it, but opening looks at the
    // disk again and gets nothing.
    EXPECT_EQ(d->open(6), nullptr);
}

// Keys are matched against the whole real path of each file, so the relative key "Sub/Tex.PNG"
// never matches and "h" is absent. b.txt has no key at all, so its getter answers false.
TEST_F(FSDriverTest, MetadataIsKeyedByTheFullRealPath) {
    write_file(dir / "Data/.metadata.json",
               "{\"" + data() + "/Sub/Tex.PNG\": {\"w\": {\"type\": \"int\", \"value\": 64}},\n"
               " \"Sub/Tex.PNG\": {\"h\": {\"type\": \"int\", \"value\": 1}},\n"
               " \"" + data() + "/a.txt\": {\"who\": {\"type\": \"string\", \"value\": \"A\"}}}");
    DriverHolder d = make(data());
    ASSERT_TRUE(d);
    EXPECT_EQ(list_entries(*d).size(), 8u);  // the metadata file is not an entry
    kovfs::IFile* tex = d->open(5);
    ASSERT_TRUE(tex);
    std::int64_t v = 0;
    EXPECT_TRUE(tex->get_meta_int("w", &v));
    EXPECT_EQ(v, 64);
    EXPECT_FALSE(tex->get_meta_int("h", &v));
    tex->close();
    kovfs::IFile* a = d->open(6);
    ASSERT_TRUE(a);
    const char* who = nullptr;
    EXPECT_TRUE(a->get_meta_string("who", &who));
    EXPECT_STREQ(who, "A");
    a->close();
    kovfs::IFile* b = d->open(7);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->get_meta_string("who", &who));
    b->close();
}

// An empty metadata file parses to nothing and the mount succeeds. A malformed or oversized file
// makes create throw ko::JsonError instead of returning null. The oversized text is all spaces, so
// it fails the size check rather than a syntax error.
TEST_F(FSDriverTest, EmptyMetadataIsNoErrorAndMalformedMetadataFailsTheMount) {
    write_file(dir / "Data/.metadata.json", "");
    EXPECT_TRUE(make(data()));
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"{\"x\": {\"k\": 5}}", "Can't get json type"},
        {std::string(kovfs::kMaxMetadataBytes + 1, ' '),
         "JSON error: metadata of 4194305 bytes is larger than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        write_file(dir / "Data/.metadata.json", c.text);
        char text[64] = "";
        bool exclusive = false;
        const std::string source = data();
        try {
            kovfs::FSDriver::create(1, source.c_str(), source.c_str(), "/m/", "", text, sizeof text, &exclusive);
            // Reached only when create returns instead of throwing.
            ADD_FAILURE() << c.message << ": no exception";
        } catch (const ko::JsonError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// A missing path and a regular file both give an empty holder, while an empty directory mounts
// with no entries.
TEST_F(FSDriverTest, FactoryTakesDirectoriesOnly) {
    EXPECT_FALSE(make(dir / "missing"));
    EXPECT_FALSE(make(dir / "Data/a.txt"));
    fs::create_directories(dir / "Empty");
    DriverHolder d = make(dir / "Empty");
    ASSERT_TRUE(d);
    EXPECT_TRUE(list_entries(*d).empty());
}

// "up" points to Data, an ancestor of itself, and "side" points to Sub, which is already inside
// the tree. Both are skipped with a log line, and Sub's files appear only under their own path.
TEST_F(FSDriverTest, LinksIntoTheTreeAreNotFollowed) {
    ASSERT_EQ(::symlink("..", (dir / "Data/Sub/Deep/up").c_str()), 0);
    ASSERT_EQ(::symlink("../Sub", (dir / "Data/EmptyDir/side").c_str()), 0);
    LogCapture log;
    DriverHolder d = make(data());
    ASSERT_TRUE(d);
    std::vector<std::string> paths;
    for (const ListedEntry& e : list_entries(*d)) paths.push_back(e.vfs);
    // Sub is scanned through its own path only; neither link is followed.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/mnt/Sub/Tex.PNG"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "/mnt/EmptyDir/side"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "/mnt/EmptyDir/side/Tex.PNG"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "/mnt/Sub/Deep/up"), paths.end());
    for (const char* link : {"Data/Sub/Deep/up", "Data/EmptyDir/side"})
        EXPECT_NE(log.text().find("Skipping '" + (dir / link) + "': it leads back into the tree being mounted."),
                  std::string::npos)
            << log.text();
}

// Each level of a chain holds two links to the next level outside the
// source: the scan follows one, skips the other with a warning, and stays
// linear (following both would list each level's content twice as often as
// the level above).
TEST_F(FSDriverTest, EachRealDirectoryIsScannedOnce) {
    // Builds c1 to c12 under chain, with links "a" and "b" in each of c1 to c11 pointing to the
    // next level; only c12 holds a file.
    constexpr int kLevels = 12;
    for (int i = 1; i <= kLevels; ++i) {
        const fs::path level = fs::path(dir / "chain") / ("c" + std::to_string(i));
        fs::create_directories(level);
        if (i == kLevels) {
            write_file(level / "leaf.txt", "leaf");
            continue;
        }
        for (const char* link : {"a", "b"})
            ASSERT_EQ(::symlink(("../c" + std::to_string(i + 1)).c_str(), (level / link).c_str()), 0);
    }
    fs::create_directories(dir / "Top");
    for (const char* link : {"a", "b"})
        ASSERT_EQ(::symlink((dir / "chain/c1").c_str(), (fs::path(dir / "Top") / link).c_str()), 0);
    LogCapture log;
    DriverHolder d = make(dir / "Top");
    ASSERT_TRUE(d);
    const std::vector<ListedEntry> entries = list_entries(*d);
    // "a" at every level and the leaf.
    EXPECT_EQ(entries.size(), std::size_t(kLevels + 1));
    // Top/a is c1 and each ci/a is c(i+1), so reaching leaf.txt in c12 takes twelve "a"
    // components.
    std::string deepest = "/mnt";
    for (int i = 0; i < kLevels; ++i) deepest += "/a";
    EXPECT_EQ(entries.back().vfs, deepest + "/leaf.txt");
    // Top/a reaches c1 first, so Top/b is the link reported as already scanned.
    EXPECT_NE(log.text().find("Skipping '" + (dir / "Top/b") + "': the directory it leads to is scanned already."),
              std::string::npos)
        << log.text();
}

// scan_dir reports only the direct children of a directory. Names containing a backslash are
// skipped with a warning, and the FIFO and the dangling link are dropped. A directory that does
// not exist makes it return false.
TEST_F(FSDriverTest, ScannerSkipsSpecialNamesAndKinds) {
    write_file(dir / "Data/back\\slash.txt", "b");
    ASSERT_EQ(::mkfifo((dir / "Data/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "Data/dangling").c_str()), 0);
    LogCapture log;
    EXPECT_EQ(scanned(data()), (std::vector<std::string>{".hidden", "EmptyDir/", "Sub/", "a.txt", "b.txt"}));
    EXPECT_NE(log.text().find("WARNING VIDADIDADURU: Skipping 'back\\slash.txt'"), std::string::npos) << log.text();
    EXPECT_FALSE(kovfs::scan_dir((dir / "missing").c_str(), [](void*, const char*, const char*, std::int32_t) {},
                                 nullptr));
}

// The table order is the order used to try the drivers. Each factory returns null for a path that
// does not exist, sets exclusive to false and leaves the message empty, so trying every driver on
// an unrelated source fails without any message.
TEST(DriverInterface, BuiltinFactoriesInOrderAndQuietOnForeignSources) {
    const kovfs::DriverFactory* f = kovfs::builtin_driver_factories();
    EXPECT_EQ(f[0], &kovfs::FSDriver::create);
    EXPECT_EQ(f[1], &kovfs::ZDriver::create);
    EXPECT_EQ(f[2], &kovfs::KOCZDriver::create);

    TempDir dir;
    const std::string missing = dir / "nothing";
    for (int i = 0; i < kovfs::kBuiltinFactoryCount; ++i) {
        char text[512] = "";
        bool exclusive = true;
        EXPECT_EQ(f[i](1, missing.c_str(), missing.c_str(), "/m/", "", text, sizeof text, &exclusive), nullptr);
        EXPECT_FALSE(exclusive);
        EXPECT_STREQ(text, "");
    }
}

TEST(DriverInterface, MountCountAndRecord) {
    TempDir dir;
    char text[8] = "";
    bool exclusive = false;
    // The source "src" differs from the real path, and a null tag reads back as "". The 8-byte
    // message buffer is enough because no message is written.
    DriverHolder d(kovfs::FSDriver::create(42, "src", dir.path().c_str(), "/m/", nullptr, text, sizeof text,
                                           &exclusive));
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->tag(), "");
    EXPECT_STREQ(d->source(), "src");
    // A new driver counts one mount; drop_mount returns the count that remains after dropping.
    EXPECT_EQ(d->mount_count(), 1);
    d->add_mount();
    EXPECT_EQ(d->mount_count(), 2);
    EXPECT_EQ(d->drop_mount(), 1);
    EXPECT_EQ(d->drop_mount(), 0);
}

}  // namespace
