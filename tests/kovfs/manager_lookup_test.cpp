// Lookups, reads and listings of the mount manager.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kovfs/IFile.h"
#include "kovfs/Manager.h"
#include "kovfs/RealPathFS.h"
#include "kovfs/support/ArchiveBuilders.h"
#include "kovfs/support/ManagerFixture.h"

namespace {

using kovfs::Manager;
using kovfs_test::LogCapture;
using kovfs_test::logged;
using kovfs_test::ManagerTest;
using kovfs_test::read_text;
using kovfs_test::walked;
using Walked = std::set<std::pair<std::string, int>>;

std::string text_of(const kovfs::BufferPtr<>& buffer) {
    return buffer ? std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size()) : "<none>";
}

// Records what the open observer is shown.
class RecordingObserver : public kovfs::IOpenObserver {
public:
    // The observer registers itself when built and clears the registration when destroyed, so it
    // sees only the opens made while it is in scope.
    RecordingObserver() { kovfs::set_open_observer(this); }
    ~RecordingObserver() override { kovfs::set_open_observer(nullptr); }
    // Handing the file back unchanged keeps opens behaving as they would without an observer.
    kovfs::IFile* on_file_open(const char*, kovfs::IFile* file) override { return file; }
    // Each reported buffer is stored as "path|content|source". The path is the lower-cased
    // normalised one, so the checks below compare against "/models/readme.txt".
    void on_buffer(const char* path, kovfs::IBuffer* buffer, const char* source) override {
        seen.push_back(std::string(path) + "|" +
                       std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size()) + "|" + source);
    }
    std::vector<std::string> seen;
};

class LookupTest : public ManagerTest {
protected:
    // Three files under src/Models give a nested directory (Trees), a file beside it and a
    // directory (Empty) holding one empty file. Mounting src at "/" puts them all under /Models.
    void SetUp() override {
        put("src/Models/Trees/Oak.bin", "oak!");
        put("src/Models/readme.txt", "hello");
        put("src/Models/Empty/.keep", "");
        id = manager.mount(path("src").c_str(), "/", false, nullptr, false);
        ASSERT_NE(id, kovfs::kInvalidMountId);
    }
    // SetUp sets this from the mount; 0 is only its value before that.
    std::uint64_t id = 0;
};

// ---- stat and exists ----

TEST_F(LookupTest, StatOfFilesDirectoriesAndTheRoot) {
    // Every field is preset to 9 so each check shows that stat wrote it. The initialiser order is
    // size, mtime, type.
    kovfs::FileStat st{9, 9, 9};
    EXPECT_TRUE(manager.stat("/models/trees/oak.bin", &st));
    EXPECT_EQ(st.size, 4u);
    EXPECT_EQ(st.type, kovfs::ENTRY_FILE);
    // A file carries its on-disk modification time, so the test checks only that it is positive.
    EXPECT_GT(st.mtime, 0);

    st = {9, 9, 9};
    EXPECT_TRUE(manager.stat("/Models/Trees", &st));
    EXPECT_EQ(st.type, kovfs::ENTRY_DIRECTORY);
    // A directory is a virtual entry with size 0 and mtime 0.
    EXPECT_EQ(st.size, 0u);
    EXPECT_EQ(st.mtime, 0);

    // The root, an unindexed path, the empty string and a path without a leading '/' all fail. A
    // failed stat zeroes every field instead of leaving the preset 9s, and exists gives the same
    // answer as stat.
    for (const char* missing : {"/", "/nothing", "", "models/trees/oak.bin"}) {
        st = {9, 9, 9};
        EXPECT_FALSE(manager.stat(missing, &st)) << missing;
        EXPECT_EQ(st.size, 0u);
        EXPECT_EQ(st.mtime, 0);
        EXPECT_EQ(st.type, 0);
        EXPECT_FALSE(manager.exists(missing)) << missing;
    }
    // A null path returns false from both stat and exists.
    EXPECT_FALSE(manager.stat(nullptr, &st));
    EXPECT_FALSE(manager.exists(nullptr));
}

TEST_F(LookupTest, LettersCaseAndSeparatorsDoNotMatter) {
    // Lookups lower-case the path, accept backslashes, collapse repeated separators and resolve
    // "." and "..". "/models/./x/../trees/oak.bin" matches even though no x exists, so ".." is
    // resolved on the text before any lookup.
    for (const char* p : {"/models/trees/oak.bin", "/MODELS/Trees/OAK.BIN", "\\models\\trees\\oak.bin",
                          "//models///trees//oak.bin", "/models/./x/../trees/oak.bin", "/models/empty"})
        EXPECT_TRUE(manager.exists(p)) << p;
}

// ---- walk ----

TEST_F(LookupTest, WalkReportsWhatLiesDirectlyInsideADirectory) {
    // Walk reports only the direct children, with type 2 for a directory and 1 for a file.
    // Directory names keep the case they have on disk ("Trees"), while the file Oak.bin comes back
    // as "oak.bin". A trailing separator is ignored, and a missing directory yields nothing.
    EXPECT_EQ(walked(manager, "/MODELS"), (Walked{{"Trees", 2}, {"Empty", 2}, {"readme.txt", 1}}));
    EXPECT_EQ(walked(manager, "/models/trees"), (Walked{{"oak.bin", 1}}));
    EXPECT_EQ(walked(manager, "/models/trees/"), (Walked{{"oak.bin", 1}}));
    EXPECT_EQ(walked(manager, "/"), (Walked{{"Models", 2}}));
    EXPECT_EQ(walked(manager, "/nothing"), Walked{});

    // The caller's dir string is handed back unchanged.
    std::set<std::string> dirs;
    // The callback gets the dir argument exactly as passed, once per child, so the set ends up
    // holding only "\\Models//".
    manager.walk(
        "\\Models//",
        [](void* user, const char* dir, const char*, std::int32_t) {
            static_cast<std::set<std::string>*>(user)->insert(dir);
        },
        &dirs);
    EXPECT_EQ(dirs, (std::set<std::string>{"\\Models//"}));

    // An empty dir throws std::out_of_range, and so does "./", which normalises to empty. The
    // message is the one raised when the last character of an empty string is asked for.
    EXPECT_THROW(manager.walk("", [](void*, const char*, const char*, std::int32_t) {}, nullptr), std::out_of_range);
    try {
        manager.walk("./", [](void*, const char*, const char*, std::int32_t) {}, nullptr);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Call back() on empty string.");
    }
}

// Sibling names where one is a prefix of another show that walk matches whole path components.
// "/ab" lists only in-ab.txt, and "/abc" lists its file and the subdirectory deeper but not
// deeper/d.txt.
TEST_F(ManagerTest, WalkDoesNotMistakeAPrefixForADirectory) {
    put("s/ab/in-ab.txt", "1");
    put("s/abc/in-abc.txt", "2");
    put("s/abc/deeper/d.txt", "3");
    put("s/ab.txt", "4");
    manager.mount(path("s").c_str(), "/", false, nullptr, false);
    EXPECT_EQ(walked(manager, "/ab"), (Walked{{"in-ab.txt", 1}}));
    EXPECT_EQ(walked(manager, "/abc"), (Walked{{"in-abc.txt", 1}, {"deeper", 2}}));
    EXPECT_EQ(walked(manager, "/"), (Walked{{"ab", 2}, {"abc", 2}, {"ab.txt", 1}}));
}

// ---- list and list_names ----

TEST_F(LookupTest, ListingsOfAVirtualDirectory) {
    // List joins the dir as given with each child name using a single separator, even when dir
    // already ends in '/'. With names_only set it returns only the child name. list_names must
    // give the same strings as the path column.
    const struct {
        const char* dir;
        bool names_only;
        std::set<std::pair<std::string, int>> expected;
    } cases[] = {
        {"/Models", false, {{"/Models/Trees", 2}, {"/Models/Empty", 2}, {"/Models/readme.txt", 1}}},
        {"/Models/", false, {{"/Models/Trees", 2}, {"/Models/Empty", 2}, {"/Models/readme.txt", 1}}},
        {"/models", true, {{"Trees", 2}, {"Empty", 2}, {"readme.txt", 1}}},
    };
    for (const auto& c : cases) {
        std::set<std::pair<std::string, int>> listed;
        for (const kovfs::ListEntry& e : manager.list(c.dir, nullptr, c.names_only)) listed.emplace(e.path, e.type);
        EXPECT_EQ(listed, c.expected) << c.dir;

        std::set<std::string> names, expected_names;
        // The ko::string results are turned into std::string through str() so they can be compared
        // with the expected names.
        for (const ko::string& n : manager.list_names(c.dir, nullptr, c.names_only)) names.insert(n.str());
        for (const auto& e : c.expected) expected_names.insert(e.first);
        EXPECT_EQ(names, expected_names) << c.dir;
    }
}

TEST_F(LookupTest, ListingFilterSeesNameAndType) {
    std::vector<std::pair<std::string, int>> asked;
    // The filter is called once for each child with its bare name and type, and only the children
    // it accepts are returned. Here it keeps the one file and drops both directories.
    const auto files_only = manager.list_names(
        "/models",
        [&asked](const char* name, std::int32_t type) {
            asked.emplace_back(name, type);
            return type == kovfs::ENTRY_FILE;
        },
        true);
    ASSERT_EQ(files_only.size(), 1u);
    EXPECT_EQ(files_only[0], "readme.txt");
    EXPECT_EQ((std::set<std::pair<std::string, int>>(asked.begin(), asked.end())),
              (std::set<std::pair<std::string, int>>{{"Trees", 2}, {"Empty", 2}, {"readme.txt", 1}}));
}

TEST_F(ManagerTest, ListingARealDirectoryNeedsNoMount) {
    put("real/a.txt", "a");
    put("real/.metadata.json", "{}");
    put("real/Sub/b.txt", "b");
    // A real directory is named by a path that does not begin with '/'
    // (those are virtual); an empty dir is the current directory.
    const std::string cwd = std::filesystem::current_path().string();
    // Relative real paths are resolved against the process working directory. The original
    // directory is restored before any EXPECT, so later tests start where they began.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // Entries keep the dir prefix as it was written, "./" included. The .metadata.json file is
    // left out of both listings.
    const auto entries = manager.list("real", nullptr, false);
    const auto dotted = manager.list_names("./real/", nullptr, false);
    ASSERT_EQ(::chdir(path("real").c_str()), 0);
    const auto names = manager.list_names("", nullptr, false);
    // A null dir lists the current directory as the empty one does; here that is real, with its
    // two listed entries.
    const auto null_dir = manager.list_names(nullptr, nullptr, true);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);

    std::set<std::pair<std::string, int>> listed;
    for (const kovfs::ListEntry& e : entries) listed.emplace(e.path, e.type);
    EXPECT_EQ(listed, (std::set<std::pair<std::string, int>>{{"real/a.txt", 1}, {"real/Sub", 2}}));
    EXPECT_EQ(std::set<std::string>(dotted.begin(), dotted.end()),
              (std::set<std::string>{"./real/a.txt", "./real/Sub"}));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"a.txt", "Sub"}));
    EXPECT_EQ(null_dir.size(), 2u);
}

// ---- open, read_file, open_write ----

TEST_F(LookupTest, OpenReadsTheFirstProviderAndShowsTheObserver) {
    // The observer is installed before the open so it sees this file's buffer. Its record is
    // checked only after close.
    RecordingObserver observer;
    // The path is matched without regard to case. source() gives the mounted directory's
    // normalised path.
    kovfs::IFile* file = manager.open("/MODELS/README.TXT", false, false);
    ASSERT_NE(file, nullptr);
    char text[6] = {};
    EXPECT_EQ(file->read(text, 5), 5u);
    EXPECT_STREQ(text, "hello");
    EXPECT_STREQ(file->source(), path("src").c_str());
    file->close();
    EXPECT_EQ(observer.seen, std::vector<std::string>{"/models/readme.txt|hello|" + path("src")});

    // read_file goes through the same observer reporting as open, which adds a second record.
    EXPECT_EQ(text_of(manager.read_file("/models/trees/oak.bin", false)), "oak!");
    EXPECT_EQ(observer.seen.size(), 2u);
}

TEST_F(LookupTest, OpenRefusalsAndFailures) {
    {
        LogCapture log;
        // Opening for writing is refused with its own message, and a directory cannot be opened as
        // a file. open_write fails on this read-only manager. Each error names the lower-cased
        // normalised path.
        EXPECT_EQ(manager.open("/models/readme.txt", true, false), nullptr);
        EXPECT_EQ(manager.open("/Missing/File", false, false), nullptr);
        EXPECT_EQ(manager.open("/models/trees", false, false), nullptr);  // directories do not open
        EXPECT_FALSE(manager.read_file("/missing", false));
        EXPECT_FALSE(manager.open_write("/models/new.txt", 0, nullptr, false));
        EXPECT_TRUE(logged(log, "ERROR",
                           "Can't open file not for writing: /models/readme.txt. VFS supports only open for reading."))
            << log.text();
        EXPECT_TRUE(logged(log, "ERROR", "Can't open file: /missing/file.")) << log.text();
        EXPECT_TRUE(logged(log, "ERROR", "Can't open file: /models/trees.")) << log.text();
        EXPECT_TRUE(logged(log, "ERROR", "Trying to open /models/new.txt on ro vfs.")) << log.text();
    }
    {
        LogCapture quiet;
        // With the last flag set, the same calls still fail but log nothing.
        EXPECT_EQ(manager.open("/models/readme.txt", true, true), nullptr);
        EXPECT_EQ(manager.open("/missing", false, true), nullptr);
        EXPECT_FALSE(manager.read_file("/missing", true));
        EXPECT_FALSE(manager.open_write("/x", 0, nullptr, true));
        EXPECT_EQ(quiet.text(), "");
    }
    // A file removed from disk after the mount: the driver cannot open it.
    std::filesystem::remove(path("src/Models/readme.txt"));
    LogCapture log;
    EXPECT_EQ(manager.open("/models/readme.txt", false, false), nullptr);
    EXPECT_TRUE(logged(log, "ERROR", "Can't open file: /models/readme.txt.")) << log.text();
}

// ---- read_all, sources_of, sources_at, for_each_mount ----

TEST_F(ManagerTest, ReadAllVisitsEveryProviderInOrder) {
    put("one/x.txt", "one");
    put("two/x.txt", "two");
    put("three/x.txt", "three");
    manager.mount(path("one").c_str(), "/", false, nullptr, false);
    manager.mount(path("two").c_str(), "/", false, nullptr, false);
    // The second mount is not appended, so it goes in front; the third is appended at the back.
    // That gives the order two, one, three, which read_all follows, calling the callback once per
    // provider and showing each buffer to the observer.
    manager.mount(path("three").c_str(), "/", true, nullptr, false);
    RecordingObserver observer;
    std::vector<std::string> read;
    manager.read_all("/X.txt", [&read](kovfs::BufferPtr<> b) { read.push_back(text_of(b)); }, false);
    EXPECT_EQ(read, (std::vector<std::string>{"two", "one", "three"}));
    EXPECT_EQ(observer.seen.size(), 3u);

    // A provider that cannot open its entry is skipped.
    std::filesystem::remove(path("one/x.txt"));
    read.clear();
    LogCapture log;
    manager.read_all("/x.txt", [&read](kovfs::BufferPtr<> b) { read.push_back(text_of(b)); }, false);
    // A provider whose file is gone is skipped with an error, and read_all still goes on to the
    // providers after it.
    EXPECT_EQ(read, (std::vector<std::string>{"two", "three"}));
    manager.read_all("/none", [&read](kovfs::BufferPtr<> b) { read.push_back(text_of(b)); }, false);
    EXPECT_TRUE(logged(log, "ERROR", "Can't open file: /x.txt.")) << log.text();
    EXPECT_TRUE(logged(log, "ERROR", "Can't open file: /none.")) << log.text();

    // An empty callable fails after the first file was opened and closed,
    // and leaves the lock free.
    EXPECT_THROW(manager.read_all("/x.txt", kovfs::ReadAllFn(), true), std::bad_function_call);
    // The exists call runs on another thread so that a lock still held here would block it.
    // wait_for bounds the wait at 20 seconds and shows the lock was released when the exception
    // passed through.
    auto other = std::async(std::launch::async, [this] { return manager.exists("/x.txt"); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST_F(ManagerTest, SourcesOfAPathAndAtAMountPoint) {
    put("one/d/x.txt", "1");
    put("two/d/x.txt", "2");
    manager.mount(path("one").c_str(), "/Data", false, nullptr, false);
    // "/Data" and "/data" normalise to the same mount point "/data/", and the appended mount of
    // two goes behind one. The mount at /other adds nothing under /data.
    manager.mount(path("two").c_str(), "/data", true, nullptr, false);
    manager.mount(path("two").c_str(), "/other", true, nullptr, false);

    std::vector<std::string> sources;
    const auto collect = [](const char* s, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(s); };
    // sources_of reports each provider's source in index order and returns true only when the path
    // is a file with at least one provider.
    EXPECT_TRUE(manager.sources_of("/data/D/x.txt", collect, &sources));
    EXPECT_EQ(sources, (std::vector<std::string>{path("one"), path("two")}));
    EXPECT_FALSE(manager.sources_of("/data/d", collect, &sources));  // directories have no sources
    EXPECT_FALSE(manager.sources_of("/data/none", collect, &sources));

    // Mount points are stored with a trailing separator, so "/data" matches none of them and only
    // "/data/" lists both sources.
    EXPECT_TRUE(manager.sources_at("/data").empty());
    const auto at = manager.sources_at("/data/");
    EXPECT_EQ(std::vector<std::string>(at.begin(), at.end()), (std::vector<std::string>{path("one"), path("two")}));
}

// Four reader threads loop on reads of /a/x.txt and walks of /a while the main thread mounts and
// unmounts churn 200 times. Each reader returns how many reads gave any text other than "stable";
// every count must be 0.
TEST_F(ManagerTest, ReadersRunBesideMountsAndUnmounts) {
    put("stable/a/x.txt", "stable");
    put("churn/a/x.txt", "churn");
    put("churn/a/only-churn.txt", "c");
    manager.mount(path("stable").c_str(), "/", false, nullptr, false);
    std::atomic<bool> stop{false};
    std::vector<std::future<int>> readers;
    for (int t = 0; t < 4; ++t)
        readers.push_back(std::async(std::launch::async, [this, &stop] {
            int wrong = 0;
            while (!stop.load()) {
                if (read_text(manager, "/a/x.txt") != "stable") ++wrong;
                walked(manager, "/a");
            }
            return wrong;
        }));
    for (int i = 0; i < 200; ++i) {
        // Churn is appended, so stable keeps serving /a/x.txt while churn is mounted. The last
        // argument keeps these mounts out of the log.
        const std::uint64_t id = manager.mount(path("churn").c_str(), "/", true, nullptr, true);
        // only-churn.txt exists only while churn is mounted, which shows each mount took effect
        // before its unmount.
        EXPECT_TRUE(manager.exists("/a/only-churn.txt"));
        EXPECT_TRUE(manager.unmount(id));
    }
    stop = true;
    for (auto& r : readers) EXPECT_EQ(r.get(), 0);
}

// ---- Archives through the manager ----

TEST_F(ManagerTest, ZipFilesReadAgainAfterTheCacheIsDropped) {
    kovfs_test::write_file(path("pack.zip"), kovfs_test::build_hand_zip({{"Dir/a.txt", "from zip"}}));
    // No "pack" directory exists, yet the mount succeeds. The recorded source is path("pack.zip"),
    // and the mount point is stored as "/z/".
    const std::uint64_t id = manager.mount(path("pack").c_str(), "/z", false, nullptr, false);
    ASSERT_NE(id, kovfs::kInvalidMountId);
    EXPECT_EQ(kovfs_test::mounts_of(manager),
              (std::vector<std::pair<std::string, std::string>>{{"/z/", path("pack.zip")}}));
    EXPECT_TRUE(manager.exists("/z/dir"));
    EXPECT_EQ(read_text(manager, "/z/dir/A.TXT"), "from zip");
    // Dropping the cached data does not lose the entries: the next read gets the same bytes from
    // the archive again.
    manager.release_cached_data();
    EXPECT_EQ(read_text(manager, "/z/dir/a.txt"), "from zip");
    // By the path the driver reads, not the source as mounted.
    EXPECT_FALSE(manager.unmount_by_source(path("pack").c_str()));
    EXPECT_TRUE(manager.unmount_by_source(path("pack.zip").c_str()));
}

TEST_F(ManagerTest, OneSourceServedByADirectoryAndAKoczArchive) {
    put("pack/Shared.txt", "from dir");
    put("pack/dir-only.txt", "d");
    kovfs_test::KoczFileSpec shared("Shared.txt", "from kocz");
    kovfs_test::KoczFileSpec packed("Packed/Inner.txt", "inner");
    packed.compress = true;
    // The compressed entry makes the read of Inner.txt go through decompression. The second list
    // gives directory entries, so Empty exists in the archive only as a directory.
    kovfs_test::write_file(path("pack.kocz"), kovfs_test::build_kocz({shared, packed}, {{"Packed"}, {"Empty"}}).bytes);

    // The directory driver does not end the search, so one mount makes two
    // drivers; the first made leads the mount list, the last made serves the
    // paths both have.
    const std::uint64_t id = manager.mount(path("pack").c_str(), "/p", false, nullptr, false);
    ASSERT_NE(id, kovfs::kInvalidMountId);
    EXPECT_EQ(kovfs_test::mounts_of(manager), (std::vector<std::pair<std::string, std::string>>{
                                                  {"/p/", path("pack")}, {"/p/", path("pack.kocz")}}));
    // shared.txt exists in both, and the archive driver, made last, serves it; dir-only.txt comes
    // from the directory driver.
    EXPECT_EQ(read_text(manager, "/p/shared.txt"), "from kocz");
    EXPECT_EQ(read_text(manager, "/p/dir-only.txt"), "d");
    EXPECT_EQ(read_text(manager, "/p/packed/inner.txt"), "inner");
    EXPECT_EQ(walked(manager, "/p"), (Walked{{"shared.txt", 1}, {"dir-only.txt", 1}, {"packed", 2}, {"empty", 2}}));

    // A remount that keeps every source rebuilds the same order.
    manager.remount([](const char*, void*) { return ko::string(); }, nullptr);
    EXPECT_EQ(read_text(manager, "/p/shared.txt"), "from kocz");

    // Removing the directory driver leaves the archive's entries in place.
    EXPECT_TRUE(manager.unmount_by_source(path("pack").c_str()));
    EXPECT_EQ(read_text(manager, "/p/shared.txt"), "from kocz");
    EXPECT_TRUE(manager.unmount_by_source(path("pack.kocz").c_str()));
    EXPECT_TRUE(kovfs_test::mounts_of(manager).empty());
    EXPECT_FALSE(manager.exists("/p/packed/inner.txt"));
}

}  // namespace
