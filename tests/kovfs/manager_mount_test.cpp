// Mounting, unmounting, remounting and the indexes of the mount manager.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ko/Path.h"
#include "ko/String.h"
#include "kovfs/IFile.h"
#include "kovfs/JsonError.h"
#include "kovfs/Manager.h"
#include "kovfs/support/ArchiveBuilders.h"
#include "kovfs/support/ManagerFixture.h"

namespace {

using kovfs::kInvalidMountId;
using kovfs::Manager;
using kovfs_test::LogCapture;
using kovfs_test::logged;
using kovfs_test::ManagerTest;
using kovfs_test::mounts_of;
using kovfs_test::read_text;
using kovfs_test::walked;
using kovfs_test::build_hand_zip;
using kovfs_test::build_kocz;
using kovfs_test::write_file;
using Mounts = std::vector<std::pair<std::string, std::string>>;

// ---- A driver made up in memory ----

// Sources the fake factories know: source -> entries (path below the mount
// point, type).
std::map<std::string, std::vector<std::pair<std::string, int>>>& fake_sources() {
    // A function-local static holds the sources so that the plain factory functions and the tests
    // share them. It lives for the whole run, so MountTest::SetUp clears it.
    static std::map<std::string, std::vector<std::pair<std::string, int>>> sources;
    return sources;
}
// Counts live FakeDriver objects: the constructor adds one and the destructor takes one away. A
// test can then check that every fake driver made was deleted.
int g_fake_alive = 0;

// Serves a fixed list of (path below the mount point, type) entries and has no content. Open
// returns null, and stat reports every entry as a file of size 7.
class FakeDriver final : public kovfs::IDriver {
public:
    FakeDriver(std::uint64_t id, const char* source, const char* source_path, const char* mp, const char* tag,
               const std::vector<std::pair<std::string, int>>& entries)
        : IDriver(id, source, source_path, mp, tag), m_entries(entries) {
        ++g_fake_alive;
    }
    ~FakeDriver() override { --g_fake_alive; }

    // Reports each entry with its list index as the entry id, a lower-cased path for lookup and
    // the normalised path in its own case. The mount point is joined before normalising, so "/m/"
    // and "f.txt" give "/m/f.txt".
    void for_each_entry(EntryFn fn, void* user) override {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            ko::string vfs;
            ko::normalizePath(std::string(mount_point()) + m_entries[i].first, vfs, false);
            fn(user, i, ko::toLowerUtf8(vfs).c_str(), vfs.c_str(), m_entries[i].second);
        }
    }
    void stat(std::uint64_t, kovfs::FileStat* out) override { *out = {7, 0, kovfs::ENTRY_FILE}; }
    kovfs::IFile* open(std::uint64_t) override { return nullptr; }
    const char* type_name() const override { return "FakeDriver"; }
    bool has_open_files() const override { return false; }
    // Deleting here runs the destructor, which takes one off g_fake_alive.
    void release() override { delete this; }
    void release_cached_data() override {}
    bool skip_open_observer() const override { return true; }

private:
    std::vector<std::pair<std::string, int>> m_entries;
};

// A source not in fake_sources gives null, so the manager goes on to the next factory. The suffix
// is added to source_path, so drivers made for one source by different factories can be told apart
// in mounts_of and sources_of; "fake:s" becomes "fake:s#2".
kovfs::IDriver* make_fake(std::uint64_t id, const char* source, const char* source_path, const char* mp,
                          const char* tag, bool* exclusive, const std::string& suffix) {
    *exclusive = false;
    const auto found = fake_sources().find(source);
    if (found == fake_sources().end()) return nullptr;
    return new FakeDriver(id, source, (source_path + suffix).c_str(), mp, tag, found->second);
}

kovfs::IDriver* fake_factory(std::uint64_t id, const char* source, const char* source_path, const char* mp,
                             const char* tag, char*, std::uint64_t, bool* exclusive) {
    return make_fake(id, source, source_path, mp, tag, exclusive, "");
}

// A second kind for the same sources; its drivers read "<source>#2".
kovfs::IDriver* second_fake_factory(std::uint64_t id, const char* source, const char* source_path, const char* mp,
                                    const char* tag, char*, std::uint64_t, bool* exclusive) {
    return make_fake(id, source, source_path, mp, tag, exclusive, "#2");
}

// Takes the same sources and stops the search.
kovfs::IDriver* exclusive_fake_factory(std::uint64_t id, const char* source, const char* source_path,
                                       const char* mp, const char* tag, char*, std::uint64_t, bool* exclusive) {
    kovfs::IDriver* driver = make_fake(id, source, source_path, mp, tag, exclusive, "#x");
    *exclusive = driver != nullptr;
    return driver;
}

// Recognises sources beginning with "refuse" and cannot use them.
kovfs::IDriver* refusing_factory(std::uint64_t, const char* source, const char*, const char*, const char*,
                                 char* error, std::uint64_t capacity, bool* exclusive) {
    *exclusive = false;
    // rfind with position 0 tests for a prefix. snprintf is bounded by capacity and writes the
    // message into the manager's buffer; returning null with a message is how a factory reports
    // that it recognised a source but could not use it.
    if (std::string(source).rfind("refuse", 0) == 0) std::snprintf(error, capacity, "Refused %s.", source);
    return nullptr;
}

kovfs::IDriver* throwing_factory(std::uint64_t, const char* source, const char*, const char*, const char*, char*,
                                 std::uint64_t, bool* exclusive) {
    *exclusive = false;
    // Throws only for sources starting with "fake:throw", so mount's handling of an exception from
    // a factory can be tested while other sources pass through.
    if (std::string(source).rfind("fake:throw", 0) == 0) throw std::runtime_error("factory failed");
    return nullptr;
}

// The lock is free when another thread gets through a call in time.
bool lock_is_free(Manager& manager) {
    // exists runs on another thread and blocks if the manager's lock is still held. A 20 second
    // wait separates a released lock from one left held.
    auto other = std::async(std::launch::async, [&manager] { return manager.exists("/nothing"); });
    return other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

class MountTest : public ManagerTest {
protected:
    void SetUp() override {
        // The static source map keeps entries between tests, so it is emptied here. Each directory
        // holds a/x.txt with its own text, so a read shows which mount serves the file.
        fake_sources().clear();
        put("one/a/x.txt", "one");
        put("two/a/x.txt", "two");
        put("three/a/x.txt", "three");
    }
    // Mounts a directory under the test's temporary directory, logging as usual.
    std::uint64_t mount(const std::string& rel, const char* mp, bool append = false, const char* tag = nullptr) {
        return manager.mount(path(rel).c_str(), mp, append, tag, false);
    }
};

// ---- Mount points and sources ----

TEST(MountNames, MountPointsAreNormalisedLowerCaseWithATrailingSeparator) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/", "/"}, {"/Data", "/data/"}, {"/data//", "/data/"}, {"//a\\B/./c/..", "/a/b/"}, {"/\xC3\x84", "/\xC3\xA4/"},
    };
    // Mount points are lower-cased, use '/' in place of '\\', lose repeated separators and "." and
    // "..", and end in one separator. The two-byte UTF-8 case shows that lower-casing applies
    // beyond ASCII.
    for (const auto& c : cases) EXPECT_EQ(kovfs::normalize_mount_point(c.in, false), c.out) << c.in;

    LogCapture log;
    // A mount point without a leading '/' gives "" and logs an error. The empty and null ones also
    // give "" but, with the flag set, log nothing, which the final check confirms.
    EXPECT_EQ(kovfs::normalize_mount_point("data", false), "");
    EXPECT_EQ(kovfs::normalize_mount_point("", true), "");
    EXPECT_EQ(kovfs::normalize_mount_point(nullptr, true), "");
    EXPECT_TRUE(logged(log, "ERROR", "Invalid mount point data.")) << log.text();
    EXPECT_EQ(log.text().find("Invalid mount point ."), std::string::npos);
}

TEST(MountNames, SourcesKeepTheirCaseAndLoseOneTrailingSeparator) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/Ann/Data/", "/home/Ann/Data"},
        {"C:\\Data\\Sub", "C:/Data/Sub"},
        {"./x/./Y", "x/Y"},
        {"/", "/"},
        {"", ""},  // the real-path root "./", which is the current directory
        {nullptr, ""},
    };
    // Sources keep their case, use '/' in place of '\\', lose "./" components and one trailing
    // separator. "/" stays as it is; empty and null both give "".
    for (const auto& c : cases) EXPECT_EQ(kovfs::normalize_source(c.in), c.out) << (c.in ? c.in : "null");
}

TEST_F(MountTest, InvalidMountPointTakesNoId) {
    LogCapture log;
    const std::uint64_t first = mount("one", "/m");
    // A rejected mount point fails before an id is handed out, whether or not the call is quiet.
    // The next successful mount therefore gets first + 1.
    EXPECT_EQ(mount("one", "data"), kInvalidMountId);
    EXPECT_EQ(manager.mount(path("one").c_str(), "data", false, nullptr, true), kInvalidMountId);
    const std::uint64_t next = mount("two", "/m");
    EXPECT_EQ(next, first + 1);
    EXPECT_TRUE(logged(log, "ERROR", "Invalid mount point data.")) << log.text();
}

TEST_F(MountTest, StoresTheNormalisedMountPointAndSource) {
    LogCapture log;
    const std::uint64_t id = mount("one/", "/Data//", false, "T");
    ASSERT_NE(id, kInvalidMountId);
    // The stored mount point is "/data/" and the source has lost its trailing '/'. The debug log
    // below shows the arguments as given, with "null" for a missing tag.
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/data/", path("one")}}));
    EXPECT_EQ(read_text(manager, "/DATA/A/X.TXT"), "one");
    manager.mount(path("two").c_str(), "/e", false, nullptr, false);
    EXPECT_TRUE(logged(log, "DEBUG", "Mounted: " + path("one/") + " into: /Data// with tag: T")) << log.text();
    EXPECT_TRUE(logged(log, "DEBUG", "Mounted: " + path("two") + " into: /e with tag: null")) << log.text();
}

TEST_F(MountTest, EmptySourceMountsTheCurrentDirectory) {
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(path("one").c_str()), 0);
    // The empty source is the current directory at the time of the mount, so the directory is
    // changed only around this call.
    const std::uint64_t id = manager.mount("", "/cwd", false, nullptr, false);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    ASSERT_NE(id, kInvalidMountId);
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/cwd/", ""}}));
    // These lookups pass after the directory is changed back because exists answers from the index
    // built during the mount.
    EXPECT_TRUE(manager.exists("/cwd/a/x.txt"));
    EXPECT_TRUE(manager.exists("/cwd/a"));
}

TEST_F(MountTest, NothingToMount) {
    LogCapture log;
    // A missing source gets no id and logs that no driver was found. With the quiet flag it logs
    // nothing and leaves no mount behind.
    EXPECT_EQ(mount("missing", "/m"), kInvalidMountId);
    EXPECT_TRUE(logged(log, "ERROR", "No suitable driver found to mount " + path("missing"))) << log.text();
    LogCapture quiet;
    EXPECT_EQ(manager.mount(path("missing").c_str(), "/m", false, nullptr, true), kInvalidMountId);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_TRUE(mounts_of(manager).empty());
}

// ---- Duplicates ----

TEST_F(MountTest, MountingTwiceCountsTheMount) {
    const std::uint64_t id = mount("one", "/m");
    {
        LogCapture log;
        // Another spelling of the same source and mount point ("//" appended, "/M/") returns the
        // existing id with a warning and raises that mount's count instead of adding a mount.
        EXPECT_EQ(manager.mount((path("one") + "//").c_str(), "/M/", true, nullptr, false), id);
        EXPECT_TRUE(logged(log, "WARNING", "Source " + path("one") + " is already mounted to the same mount /M/."))
            << log.text();
    }
    EXPECT_EQ(mounts_of(manager).size(), 1u);
    // The same source at another point is another mount.
    EXPECT_NE(mount("one", "/n"), id);

    LogCapture log;
    // The first unmount only lowers the count to 1, so it returns false, logs the remaining count
    // and keeps the files reachable. The second one removes the mount.
    EXPECT_FALSE(manager.unmount(id));
    EXPECT_TRUE(logged(log, "WARNING", "Driver FSDriver:" + path("one") + "() mount count: 1.")) << log.text();
    EXPECT_TRUE(manager.exists("/m/a/x.txt"));
    EXPECT_TRUE(manager.unmount(id));
    EXPECT_FALSE(manager.exists("/m/a/x.txt"));
    EXPECT_TRUE(manager.exists("/n/a/x.txt"));
}

// ---- Index order ----

TEST_F(MountTest, TwoMountsOfOnePath) {
    // Without append the second mount goes in front and serves /a/x.txt; with append the first
    // keeps serving. Both mounts share one slot for the file, and the directories take none, so
    // one slot is used.
    const struct {
        bool append;
        const char* serving;
        const char* other;
    } cases[] = {{false, "two", "one"}, {true, "one", "two"}};
    for (const auto& c : cases) {
        Manager m;
        const std::uint64_t one = m.mount(path("one").c_str(), "/", false, nullptr, false);
        const std::uint64_t two = m.mount(path("two").c_str(), "/", c.append, nullptr, false);
        EXPECT_EQ(read_text(m, "/a/x.txt"), c.serving) << c.append;
        EXPECT_EQ(mounts_of(m)[0].second, path(c.serving));
        EXPECT_EQ(m.free_slot_count(), Manager::kInitialSlots - 1);

        // Unmounting the serving mount hands the path to the other.
        EXPECT_TRUE(m.unmount(std::string(c.serving) == "one" ? one : two));
        EXPECT_EQ(read_text(m, "/a/x.txt"), c.other);
        // Unmounting both frees the slot and the key; the directories stay.
        EXPECT_TRUE(m.unmount(std::string(c.other) == "one" ? one : two));
        EXPECT_FALSE(m.exists("/a/x.txt"));
        EXPECT_TRUE(m.exists("/a"));
        EXPECT_EQ(m.free_slot_count(), Manager::kInitialSlots);
    }
}

TEST_F(MountTest, NewestMountWinsUnlessAppended) {
    mount("one", "/");
    mount("two", "/", true);
    mount("three", "/", false);
    EXPECT_EQ(read_text(manager, "/a/x.txt"), "three");
    std::vector<std::string> sources;
    manager.sources_of(
        "/a/x.txt", [](const char* s, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(s); },
        &sources);
    // Three was mounted in front, two was appended at the back and one lies between, so sources_of
    // and mounts_of both give three, one, two.
    EXPECT_EQ(sources, (std::vector<std::string>{path("three"), path("one"), path("two")}));
    EXPECT_EQ(mounts_of(manager),
              (Mounts{{"/", path("three")}, {"/", path("one")}, {"/", path("two")}}));
}

TEST_F(MountTest, DriversOfOneMountLeadInTheOrderMadeAndTheLastMadeServes) {
    fake_sources()["fake:s"] = {{"f.txt", 1}};
    manager.add_driver_factory(&fake_factory, true);
    manager.add_driver_factory(&second_fake_factory, true);
    mount("one", "/m");
    EXPECT_NE(manager.mount("fake:s", "/m", false, "t", false), kInvalidMountId);
    // Both fake factories accept fake:s. Their drivers come in the order made and stand ahead of
    // the earlier mount of one because the mount is not appended.
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/m/", "fake:s"}, {"/m/", "fake:s#2"}, {"/m/", path("one")}}));
    const auto sources = [this](const char* file) {
        std::vector<std::string> out;
        manager.sources_of(
            file, [](const char* s, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(s); }, &out);
        return out;
    };
    // Each driver was indexed in front of those before it.
    EXPECT_EQ(sources("/m/f.txt"), (std::vector<std::string>{"fake:s#2", "fake:s"}));
    // A remount keeps the order the mount gave.
    manager.remount([](const char*, void*) { return ko::string(); }, nullptr);
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/m/", "fake:s"}, {"/m/", "fake:s#2"}, {"/m/", path("one")}}));
    EXPECT_EQ(sources("/m/f.txt"), (std::vector<std::string>{"fake:s#2", "fake:s"}));

    // With append the drivers go to the back, still in the order made.
    fake_sources()["fake:t"] = {};
    manager.mount("fake:t", "/m", true, nullptr, false);
    // The appended drivers follow the three existing ones: fake:t at index 3, then fake:t#2 last.
    EXPECT_EQ(mounts_of(manager).back(), (std::pair<std::string, std::string>{"/m/", "fake:t#2"}));
    EXPECT_EQ(mounts_of(manager)[3], (std::pair<std::string, std::string>{"/m/", "fake:t"}));
}

TEST_F(MountTest, DirectoriesKeepTheCaseFirstIndexedAndOutliveTheirMounts) {
    put("upper/Models/Trees/Oak.bin", "oak");
    put("lower/models/trees/pine.bin", "pine");
    const std::uint64_t upper = mount("upper", "/");
    mount("lower", "/");
    // The lower-case directory from the second mount merges into the "Models" first indexed, so
    // walk shows one entry in its first-indexed case.
    EXPECT_EQ(walked(manager, "/"), (std::set<std::pair<std::string, int>>{{"Models", 2}}));
    EXPECT_EQ(walked(manager, "/models"), (std::set<std::pair<std::string, int>>{{"Trees", 2}}));
    // After upper is unmounted its directories stay and only its file goes, while lower's file is
    // still found.
    EXPECT_TRUE(manager.unmount(upper));
    EXPECT_TRUE(manager.exists("/models/trees"));
    EXPECT_FALSE(manager.exists("/models/trees/oak.bin"));
    EXPECT_TRUE(manager.exists("/models/trees/pine.bin"));
}

// ---- Slot table ----

TEST_F(MountTest, SlotTableGrowsWhenEveryFreeSlotIsTaken) {
    std::vector<std::pair<std::string, int>> entries;
    // The 11469 entries are split into 4096, 1 and 7372. The fake factory is put in front so it
    // makes the driver for each "fake:" source.
    for (int i = 0; i < 11469; ++i) entries.emplace_back("d/f" + std::to_string(i), 1);
    fake_sources()["fake:many"] = std::vector<std::pair<std::string, int>>(entries.begin(), entries.begin() + 4096);
    fake_sources()["fake:one-more"] = {{"d/f4096", 1}};
    fake_sources()["fake:rest"] = std::vector<std::pair<std::string, int>>(entries.begin() + 4097, entries.end());
    manager.add_driver_factory(&fake_factory, false);

    EXPECT_NE(manager.mount("fake:many", "/", false, nullptr, false), kInvalidMountId);
    // 4096 entries fill the table with no free slot left, so the single extra entry forces the
    // table to grow.
    EXPECT_EQ(manager.slot_count(), 4096u);
    EXPECT_EQ(manager.free_slot_count(), 0u);
    const std::uint64_t one_more = manager.mount("fake:one-more", "/", false, nullptr, false);
    EXPECT_EQ(manager.slot_count(), 11468u);
    // After growing to 11468 slots with 4097 used, 11468 - 4097 = 7371 are free. The 7372
    // remaining entries bring the total to 11469, one more than 11468, so the table grows again to
    // 32110.
    EXPECT_EQ(manager.free_slot_count(), 11468u - 4097u);
    manager.mount("fake:rest", "/", false, nullptr, false);
    EXPECT_EQ(manager.slot_count(), 32110u);
    EXPECT_TRUE(manager.exists("/d/f0"));
    EXPECT_TRUE(manager.exists("/d/f11468"));

    // A freed slot goes to the back of the queue; the table keeps its size.
    EXPECT_TRUE(manager.unmount(one_more));
    // Unmounting one_more frees its slot: 11469 - 1 = 11468 are used, so 32110 - 11468 are free,
    // and the table does not shrink.
    EXPECT_EQ(manager.free_slot_count(), 32110u - 11468u);
    EXPECT_EQ(manager.slot_count(), 32110u);
}

// ---- Unmounting ----

// A driver unmounted while files of it are open ends when the last of them
// is closed, with its descriptors and mappings: mount, open, unmount, close
// cycles leave nothing behind.
TEST_F(MountTest, APendingDriverEndsWithItsLastFile) {
    write_file(dir / "pack.zip", build_hand_zip({{"a/x.txt", "zip"}}));
    write_file(dir / "pack.kocz", build_kocz({{"a/x.txt", "kocz"}}).bytes);
    // Counts the entries of /proc/self/fd. The iterator's own descriptor is open in both counts,
    // so it cancels out of the comparison.
    const auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    for (const char* source : {"one", "pack.zip", "pack.kocz"}) {
        SCOPED_TRACE(source);
        const auto before = open_descriptors();
        for (int cycle = 0; cycle < 20; ++cycle) {
            const std::uint64_t id = mount(source, "/m");
            ASSERT_NE(id, kInvalidMountId);
            kovfs::IFile* first = manager.open("/m/a/x.txt", false, false);
            kovfs::IFile* second = manager.open("/m/a/x.txt", false, false);
            ASSERT_TRUE(first && second);
            LogCapture quiet;
            // With two files open, unmount returns false and puts the driver on the pending list.
            // Closing the first file keeps it there, and closing the second ends it.
            EXPECT_FALSE(manager.unmount(id));
            EXPECT_EQ(manager.pending_count(), 1u);
            first->close();
            EXPECT_EQ(manager.pending_count(), 1u);
            second->close();
            EXPECT_EQ(manager.pending_count(), 0u);
        }
        // After 20 cycles per source the count matches the start, so each ended driver closed what
        // it had opened.
        EXPECT_EQ(open_descriptors(), before);
    }
}

// Files closed on other threads while their driver is unmounted: whichever
// side comes last ends the driver, exactly once (a double end or a driver
// nobody ends shows under the address sanitizer).
TEST_F(MountTest, FilesClosedWhileTheirDriverIsUnmountedEndItOnce) {
    write_file(dir / "pack.zip", build_hand_zip({{"a/x.txt", "zip"}}));
    constexpr int kFiles = 4;
    LogCapture quiet;
    for (int round = 0; round < 100; ++round) {
        // Rounds alternate between the directory driver and the zip driver.
        const std::uint64_t id = mount(round % 2 ? "one" : "pack.zip", "/m");
        ASSERT_NE(id, kInvalidMountId);
        std::vector<kovfs::IFile*> files;
        for (int i = 0; i < kFiles; ++i) files.push_back(manager.open("/m/a/x.txt", false, false));
        ASSERT_EQ(std::count(files.begin(), files.end(), nullptr), 0);
        // The closers and the unmounting thread wait, ready, for one start.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // Each thread counts itself ready and then spins until go, so the four closes and the
        // unmount start as close together as possible.
        const auto at_start = [&ready, &go](auto work) {
            return std::thread([&ready, &go, work] {
                ready.fetch_add(1, std::memory_order_acq_rel);
                while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
                work();
            });
        };
        std::vector<std::thread> threads;
        for (kovfs::IFile* f : files) threads.push_back(at_start([f] { f->close(); }));
        threads.push_back(at_start([this, id] { manager.unmount(id); }));
        while (ready.load(std::memory_order_acquire) != kFiles + 1) std::this_thread::yield();
        go.store(true, std::memory_order_release);
        for (std::thread& t : threads) t.join();
        // However the closes and the unmount interleave, no driver is left pending and the file is
        // gone from the index.
        ASSERT_EQ(manager.pending_count(), 0u) << "round " << round;
        ASSERT_FALSE(manager.exists("/m/a/x.txt"));
    }
}

TEST_F(MountTest, UnmountWithAnOpenFileKeepsTheDriverPending) {
    const std::uint64_t id = mount("one", "/m");
    kovfs::IFile* file = manager.open("/m/a/x.txt", false, false);
    ASSERT_NE(file, nullptr);
    LogCapture log;
    // Unmount with an open file returns false and logs why. The driver goes to the pending list,
    // but its entries and its mount are removed at once.
    EXPECT_FALSE(manager.unmount(id));
    EXPECT_TRUE(logged(log, "ERROR",
                       "Can't unmount driver FSDriver:" + path("one") + "(). Reason: as it has files opened"))
        << log.text();
    EXPECT_EQ(manager.pending_count(), 1u);
    EXPECT_FALSE(manager.exists("/m/a/x.txt"));
    EXPECT_TRUE(mounts_of(manager).empty());
    // The file still reads and closes through its driver.
    char text[4] = {};
    // The open file still reads its content and closes through the pending driver.
    EXPECT_EQ(file->read(text, 3), 3u);
    EXPECT_STREQ(text, "one");
    file->close();
    // The id is no longer mounted, so a second unmount fails.
    EXPECT_FALSE(manager.unmount(id));  // nothing of that id is mounted any more
}

TEST_F(MountTest, FilesMayOutliveTheManager) {
    kovfs::IFile* pending = nullptr;
    kovfs::IFile* mounted = nullptr;
    {
        Manager m;
        const std::uint64_t id = m.mount(path("one").c_str(), "/p", false, nullptr, false);
        m.mount(path("two").c_str(), "/q", false, nullptr, false);
        pending = m.open("/p/a/x.txt", false, false);
        mounted = m.open("/q/a/x.txt", false, false);
        ASSERT_TRUE(pending && mounted);
        // The manager is destroyed holding one pending driver and one mounted driver, each with an
        // open file.
        EXPECT_FALSE(m.unmount(id));
    }
    char text[4] = {};
    // Both files are still used after the manager has gone.
    EXPECT_EQ(mounted->read(text, 3), 3u);
    EXPECT_STREQ(text, "two");
    pending->close();
    mounted->close();
}

TEST_F(MountTest, UnmountByTagAndById) {
    const std::uint64_t a = mount("one", "/a", false, "Tag");
    mount("two", "/b", false, "Tag");
    mount("three", "/c", false, "other");
    {
        LogCapture quiet;
        // A tag nobody has, or one differing only in case, matches nothing and is not logged.
        EXPECT_FALSE(manager.unmount_by_tag("nobody"));
        EXPECT_FALSE(manager.unmount_by_tag("tag"));  // tags compare exactly
        EXPECT_EQ(quiet.text(), "");
    }
    LogCapture log;
    // Every mount with the exact tag "Tag" goes, which leaves only /c/. The unmount by id
    // afterwards fails, and an unknown id logs an error.
    EXPECT_TRUE(manager.unmount_by_tag("Tag"));
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/c/", path("three")}}));
    EXPECT_FALSE(manager.unmount(a));
    EXPECT_FALSE(manager.unmount(987654321));
    EXPECT_TRUE(logged(log, "DEBUG", "Unmounted source: " + path("one") + ", tag: Tag, driver: FSDriver."))
        << log.text();
    EXPECT_TRUE(logged(log, "ERROR", "Can't unmount drivers. Reason: Can't found drivers with given id == 987654321"))
        << log.text();
}

TEST_F(MountTest, UnmountBySourceTakesThePathADriverReads) {
    put("pack/x.txt", "d");
    write_file(dir / "pack.kocz", build_kocz({{"y.txt", "k"}}).bytes);
    mount("pack", "/m");
    // One source gives a directory driver and a kocz driver, each with its own source path.
    ASSERT_EQ(mounts_of(manager), (Mounts{{"/m/", path("pack")}, {"/m/", path("pack.kocz")}}));
    // The archive made from the same source reads another path and stays.
    EXPECT_TRUE(manager.unmount_by_source(path("pack").c_str()));
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/m/", path("pack.kocz")}}));
    EXPECT_TRUE(manager.exists("/m/y.txt"));
    EXPECT_TRUE(manager.unmount_by_source(path("pack.kocz").c_str()));
    EXPECT_TRUE(mounts_of(manager).empty());
}

TEST_F(MountTest, UnmountBySourceKeepsTheCaseOfTheSource) {
    put("Mixed/f.txt", "f");
    mount("Mixed", "/m");
    // The source is compared with its case kept, so "mixed" does not match. The trailing '/' is
    // dropped by normalising, so "Mixed/" does.
    EXPECT_FALSE(manager.unmount_by_source(path("mixed").c_str()));
    EXPECT_TRUE(manager.unmount_by_source((path("Mixed") + "/").c_str()));
    EXPECT_TRUE(mounts_of(manager).empty());
}

// ---- Factories ----

TEST_F(MountTest, FactoryListHoldsEachFactoryOnceInOrder) {
    fake_sources()["fake:s"] = {};
    // Second argument true puts a factory at the back of the list and false at the front. Adding a
    // listed factory again leaves it where it is, so the list is fake_factory, then
    // second_fake_factory, and drivers are made in that order.
    manager.add_driver_factory(&second_fake_factory, true);
    manager.add_driver_factory(&fake_factory, false);
    manager.add_driver_factory(&second_fake_factory, false);  // listed already: stays at the back
    manager.mount("fake:s", "/m", false, nullptr, false);
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/m/", "fake:s"}, {"/m/", "fake:s#2"}}));

    // With fake_factory removed, only second_fake_factory makes a driver for the new mount.
    manager.remove_driver_factory(&fake_factory);
    manager.mount("fake:s", "/n", false, nullptr, false);
    EXPECT_EQ(mounts_of(manager).front(), (std::pair<std::string, std::string>{"/n/", "fake:s#2"}));
}

TEST_F(MountTest, AnExclusiveFactoryEndsTheSearch) {
    fake_sources()["fake:s"] = {};
    // The exclusive factory stands in front and ends the search, so fake_factory at the back never
    // makes a driver.
    manager.add_driver_factory(&exclusive_fake_factory, false);
    manager.add_driver_factory(&fake_factory, true);
    manager.mount("fake:s", "/m", false, nullptr, false);
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/m/", "fake:s#x"}}));
}

TEST_F(MountTest, FactoryErrorsAreLoggedEvenWhenQuiet) {
    manager.add_driver_factory(&refusing_factory, true);
    LogCapture log;
    // Errors from factories are logged even when the mount is quiet. The "No suitable driver"
    // message is left out when a factory gave a reason.
    EXPECT_EQ(manager.mount("refuse-me", "/m", false, nullptr, true), kInvalidMountId);
    EXPECT_TRUE(logged(log, "ERROR", "Drivers errors while mounting refuse-me:")) << log.text();
    EXPECT_TRUE(logged(log, "ERROR", "\tRefused refuse-me.")) << log.text();
    EXPECT_EQ(log.text().find("No suitable driver"), std::string::npos);

    // A file that is no zip archive: the zip factory says so.
    put("bad.zip", "not a zip archive at all, just text");
    LogCapture zip;
    // No "bad" directory exists; the zip factory finds bad.zip, fails to open it and its reason is
    // logged.
    EXPECT_EQ(mount("bad", "/z"), kInvalidMountId);
    EXPECT_TRUE(logged(zip, "ERROR", "\tZipDriver: Failed to open zip archive " + path("bad.zip") + "."))
        << zip.text();
}

TEST_F(MountTest, AThrowingFactoryLeavesNothingMounted) {
    fake_sources()["fake:throw"] = {{"f.txt", 1}};
    manager.add_driver_factory(&fake_factory, false);
    manager.add_driver_factory(&throwing_factory, true);
    // fake_factory, at the front, makes a driver before throwing_factory throws. mount passes the
    // exception on, deletes the driver made, indexes nothing and releases the lock.
    EXPECT_THROW(manager.mount("fake:throw", "/m", false, nullptr, false), std::runtime_error);
    EXPECT_EQ(g_fake_alive, 0);  // the driver made before the throw was released
    EXPECT_TRUE(mounts_of(manager).empty());
    EXPECT_FALSE(manager.exists("/m/f.txt"));
    EXPECT_TRUE(lock_is_free(manager));

    put("meta/.metadata.json", "{ not json");
    put("meta/f.txt", "f");
    // A malformed .metadata.json makes mount throw ko::JsonError with the same cleanup, and the
    // manager still mounts afterwards.
    EXPECT_THROW(mount("meta", "/j"), ko::JsonError);
    EXPECT_FALSE(manager.exists("/j/f.txt"));
    EXPECT_TRUE(lock_is_free(manager));
    EXPECT_NE(mount("one", "/m"), kInvalidMountId);
}

// ---- Remounting ----

ko::string keep_all(const char*, void*) { return ko::string(); }

// Replaces sources by a table; answers "" for anything else.
ko::string replace_by_table(const char* source, void* user) {
    auto& table = *static_cast<std::map<std::string, std::string>*>(user);
    const auto found = table.find(source);
    return found == table.end() ? ko::string() : ko::string(found->second);
}

TEST_F(MountTest, RemountKeepingEverySourceRebuildsTheSameIndex) {
    mount("one", "/");
    mount("two", "/", true);
    mount("three", "/", false);
    const Mounts before = mounts_of(manager);
    manager.remount(&keep_all, nullptr);
    // Keeping every source rebuilds the same mount order, the same serving mount and the same
    // single used slot.
    EXPECT_EQ(mounts_of(manager), before);
    EXPECT_EQ(read_text(manager, "/a/x.txt"), "three");
    EXPECT_EQ(manager.free_slot_count(), Manager::kInitialSlots - 1);
}

TEST_F(MountTest, RemountReplacesADriverInPlace) {
    const std::uint64_t one = mount("one", "/", false, "t1");
    mount("two", "/", true);
    EXPECT_EQ(read_text(manager, "/a/x.txt"), "one");

    std::map<std::string, std::string> table{{path("one"), path("three") + "/"}};
    LogCapture log;
    // one is replaced by three, given with a trailing '/'. Its old driver is unmounted and logged
    // with its tag, and the new one is logged with the source as returned and the same tag.
    manager.remount(&replace_by_table, &table);
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/", path("three")}, {"/", path("two")}}));
    EXPECT_EQ(read_text(manager, "/a/x.txt"), "three");
    EXPECT_TRUE(logged(log, "DEBUG", "Unmounted source: " + path("one") + ", tag: t1, driver: FSDriver."))
        << log.text();
    EXPECT_TRUE(logged(log, "DEBUG", "Mounted: " + path("three") + "/ into: / with tag: t1")) << log.text();

    // The new driver keeps the old id and tag.
    EXPECT_TRUE(manager.unmount(one));
    EXPECT_EQ(read_text(manager, "/a/x.txt"), "two");
}

TEST_F(MountTest, RemountedDriversStandInReverseOrderAndAreOfferedInTurn) {
    fake_sources()["fake:new"] = {{"n.txt", 1}};
    manager.add_driver_factory(&fake_factory, true);
    manager.add_driver_factory(&second_fake_factory, true);
    mount("one", "/m");
    mount("two", "/m", true);

    struct Seen {
        std::vector<std::string> offered;
        std::string from;
    } seen{{}, path("one")};
    manager.remount(
        [](const char* source, void* user) {
            auto& s = *static_cast<Seen*>(user);
            s.offered.push_back(source);
            return source == s.from ? ko::string("fake:new") : ko::string();
        },
        &seen);
    // one is offered first and replaced by fake:new, for which both fake factories make drivers.
    // Those new drivers are then offered in turn, the later made first, and kept. two is offered
    // last.
    EXPECT_EQ(seen.offered, (std::vector<std::string>{path("one"), "fake:new#2", "fake:new", path("two")}));
    // The replacements stand in the reverse of the order made, unlike a fresh mount, and in one's
    // place ahead of two.
    EXPECT_EQ(mounts_of(manager),
              (Mounts{{"/m/", "fake:new#2"}, {"/m/", "fake:new"}, {"/m/", path("two")}}));
    EXPECT_TRUE(manager.exists("/m/n.txt"));
    EXPECT_EQ(read_text(manager, "/m/a/x.txt"), "two");
}

TEST_F(MountTest, RemountToAnUnusableSourceRemovesTheMount) {
    put("bad.zip", "no archive");
    mount("one", "/m");
    std::map<std::string, std::string> table{{path("one"), path("bad.zip")}};
    LogCapture log;
    manager.remount(&replace_by_table, &table);
    // The replacement source makes no driver, so the old mount is removed, the factory errors are
    // logged and nothing is mounted. "tag: " shows the empty tag.
    EXPECT_TRUE(mounts_of(manager).empty());
    EXPECT_FALSE(manager.exists("/m/a/x.txt"));
    EXPECT_TRUE(logged(log, "ERROR", "Driver errors while remounting " + path("one") + ":")) << log.text();
    EXPECT_TRUE(logged(log, "ERROR", "\tZipDriver: Failed to open zip archive " + path("bad.zip") + "."))
        << log.text();
    EXPECT_TRUE(logged(log, "DEBUG", "Unmounted source: " + path("one") + ", tag: , driver: FSDriver."))
        << log.text();
    EXPECT_EQ(log.text().find("Mounted:"), std::string::npos);
}

TEST_F(MountTest, RemountLeavesADriverWithOpenFiles) {
    mount("one", "/m");
    kovfs::IFile* file = manager.open("/m/a/x.txt", false, false);
    ASSERT_NE(file, nullptr);
    std::map<std::string, std::string> table{{path("one"), path("two")}};
    LogCapture log;
    // A driver with an open file cannot be replaced. Remount logs the error and leaves the
    // original mount in place.
    manager.remount(&replace_by_table, &table);
    EXPECT_TRUE(logged(log, "ERROR",
                       "Can't unmount driver FSDriver:" + path("one") + "(). Reason: as it has files opened."))
        << log.text();
    EXPECT_EQ(mounts_of(manager), (Mounts{{"/m/", path("one")}}));
    file->close();
}

TEST_F(MountTest, RemountCallbackMayReadAndAThrowKeepsTheIndexWhole) {
    mount("one", "/m");
    mount("two", "/n");
    struct State {
        Manager* manager;
        int calls;
    } state{&manager, 0};
    EXPECT_THROW(manager.remount(
                     [](const char*, void* user) -> ko::string {
                         auto& s = *static_cast<State*>(user);
                         // Reading through the manager from the callback is allowed.
                         EXPECT_TRUE(s.manager->exists("/m/a/x.txt"));
                         // Throwing on the second call leaves both mounts serving as before, and
                         // the lock is free afterwards.
                         if (++s.calls == 2) throw std::runtime_error("stop");
                         return ko::string();
                     },
                     &state),
                 std::runtime_error);
    EXPECT_EQ(read_text(manager, "/m/a/x.txt"), "one");
    EXPECT_EQ(read_text(manager, "/n/a/x.txt"), "two");
    EXPECT_TRUE(lock_is_free(manager));
}

// ---- The process-wide manager ----

TEST(GlobalManager, ExistsFromLoadWithTheBuiltinFactories) {
    kovfs_test::TempDir dir;
    kovfs_test::write_file(dir / "g.txt", "g");
    // The process-wide manager already has the built-in factories, so a plain directory mounts
    // without any add_driver_factory. The mount is removed at the end so the shared manager is
    // left as found.
    Manager& m = kovfs::manager();
    const std::uint64_t id = m.mount(dir.path().c_str(), "/global-test", false, nullptr, false);
    ASSERT_NE(id, kInvalidMountId);
    EXPECT_EQ(read_text(m, "/global-test/g.txt"), "g");
    EXPECT_TRUE(m.unmount(id));
}

}  // namespace
