/*
 * Checks the real-path file system against files built in a fresh temporary directory. It covers
 * what is reported for existing, missing and odd paths, how directories are listed, created and
 * removed, how paths are resolved without touching the disk, and where the temporary and user data
 * folders land. Most tests compare real_path_fs methods with the VFS_ free functions on the same
 * paths. The folder tests steer HOME, XDG_DATA_HOME and TMPDIR through EnvOverride while
 * LogCapture records each fallback message. Tests that chdir restore the old working directory
 * before their checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "kovfs/RealPathFS.h"
#include "kovfs/support/TempDir.h"

namespace {

using kovfs::real_path_fs;
using kovfs_test::EnvOverride;
using kovfs_test::LogCapture;
using kovfs_test::TempDir;
using testing::HasSubstr;

// Collects the names list_dir hands to its callback, passing the vector through the user pointer,
// and ignores the callback's directory argument; the names come back sorted so tests can compare
// them against a fixed list whatever order the directory yields.
std::vector<std::string> listing(const std::string& dir, bool* ok = nullptr) {
    std::vector<std::string> names;
    const bool r = real_path_fs.list_dir(
        dir.c_str(),
        [](void* user, const char*, const char* name) { static_cast<std::vector<std::string>*>(user)->push_back(name); },
        &names);
    // The list_dir result is optional; callers that only need the names pass no flag.
    if (ok) *ok = r;
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RealPath, PredicatesTypesAndStat) {
    TempDir t;
    kovfs_test::write_file(t / "f.bin", std::string(100, 'x'));
    ASSERT_EQ(::mkdir((t / "d").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("f.bin", (t / "link").c_str()), 0);

    struct Case {
        std::string path;
        bool exists;
        bool dir;
        std::int32_t type;
        std::uint64_t size;
    };
    // A link to f.bin reports the target's type and size, a fifo counts as a file of size 0, and a
    // path that runs through a regular file is as missing as an absent name or an empty string.
    const Case cases[] = {
        {t / "f.bin", true, false, kovfs::ENTRY_FILE, 100},
        {t / "link", true, false, kovfs::ENTRY_FILE, 100},
        {t / "d", true, true, kovfs::ENTRY_DIRECTORY, 0},
        {t / "fifo", true, false, kovfs::ENTRY_FILE, 0},
        {t / "missing", false, false, kovfs::ENTRY_NONE, 0},
        {t / "f.bin/below", false, false, kovfs::ENTRY_NONE, 0},
        {"", false, false, kovfs::ENTRY_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(VFS_exists(c.path.c_str()), c.exists);
        EXPECT_EQ(real_path_fs.exists(c.path.c_str()), c.exists);
        EXPECT_EQ(VFS_is_dir(c.path.c_str()) != 0, c.dir);
        EXPECT_EQ(real_path_fs.get_type(c.path.c_str()), c.type);
        // Every field starts at 7 so the checks below prove VFS_stat writes type, size and mtime
        // even for a missing path, where they end up as ENTRY_NONE, 0 and 0.
        kovfs::FileStat st{7, 7, 7};
        VFS_stat(c.path.c_str(), &st);
        EXPECT_EQ(st.type, c.type);
        EXPECT_EQ(st.size, c.size);
        // A fresh entry has a nonzero modification time, so a zero mtime marks exactly the missing
        // cases.
        EXPECT_EQ(st.mtime != 0, c.exists);
        // file_size is compared only for entries typed as files.
        if (c.type == kovfs::ENTRY_FILE) {
            EXPECT_EQ(real_path_fs.file_size(c.path.c_str()), c.size);
        }
    }
    // Null paths are missing paths.
    EXPECT_FALSE(VFS_exists(nullptr));
    EXPECT_EQ(real_path_fs.get_type(nullptr), kovfs::ENTRY_NONE);
    EXPECT_EQ(real_path_fs.file_size(nullptr), 0u);
    EXPECT_EQ(real_path_fs.mtime(nullptr), 0);
}

TEST(RealPath, TimesAreTheModificationTime) {
    TempDir t;
    kovfs_test::write_file(t / "f", "abc");
    // Access time is set to 1000000000 and modification time to 1234567890.5 seconds; the expected
    // 1234567890 shows mtime reports the modification stamp in whole seconds, not the access
    // stamp.
    const struct timeval times[2] = {{1000000000, 0}, {1234567890, 500000}};
    ASSERT_EQ(::utimes((t / "f").c_str(), times), 0);
    EXPECT_EQ(real_path_fs.mtime((t / "f").c_str()), 1234567890);
    kovfs::FileStat st;
    VFS_stat((t / "f").c_str(), &st);
    EXPECT_EQ(st.mtime, 1234567890);
    EXPECT_EQ(real_path_fs.mtime((t / "nothing").c_str()), 0);
}

TEST(RealPath, ListingShowsFilesDirectoriesAndDots) {
    TempDir t;
    bool ok = false;
    // An empty directory still lists its two dot entries, and the call succeeds.
    EXPECT_EQ(listing(t.path(), &ok), (std::vector<std::string>{".", ".."}));
    EXPECT_TRUE(ok);

    kovfs_test::write_file(t / "a.txt", "a");
    kovfs_test::write_file(t / ".hidden", "h");
    ASSERT_EQ(::mkdir((t / "sub").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("a.txt", (t / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (t / "dangling").c_str()), 0);
    // Hidden names and the link to a regular file appear, while the fifo and the dangling link are
    // left out, even though get_type calls a fifo a file.
    EXPECT_EQ(listing(t.path(), &ok), (std::vector<std::string>{".", "..", ".hidden", "a.txt", "sub", "to-file"}));

    // The callback gets the directory as it was given.
    std::vector<std::string> dirs;
    real_path_fs.list_dir(
        t.path().c_str(), [](void* u, const char* dir, const char*) { static_cast<std::vector<std::string>*>(u)->push_back(dir); },
        &dirs);
    // Each callback receives the same directory string that was passed in, not a rebuilt or
    // resolved one.
    EXPECT_THAT(dirs, testing::Each(t.path()));

    // Listing a missing path or a regular file fails; the names returned are discarded.
    listing(t / "missing", &ok);
    EXPECT_FALSE(ok);
    listing(t / "a.txt", &ok);
    EXPECT_FALSE(ok);
    // A null directory fails before the null callback could be reached.
    EXPECT_FALSE(real_path_fs.list_dir(nullptr, nullptr, nullptr));
}

TEST(RealPath, EmptyDirectoryNameListsTheCurrentDirectory) {
    TempDir t;
    kovfs_test::write_file(t / "only", "x");
    char old[4096];
    ASSERT_TRUE(::getcwd(old, sizeof old));
    // The empty name is resolved against the process working directory, so the test moves into the
    // temporary directory first.
    ASSERT_EQ(::chdir(t.path().c_str()), 0);
    const auto names = listing("");
    // The old directory is restored before the comparison, so a failed expectation does not leave
    // later tests in the temporary directory.
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "only"}));
}

TEST(RealPath, MakeDirsAndRemove) {
    TempDir t;
    // The doubled slash and the trailing slash must both be tolerated while each level is created.
    const std::string deep = t / "a/b//c/";
    EXPECT_TRUE(real_path_fs.make_dirs(deep.c_str()));
    EXPECT_TRUE(real_path_fs.make_dirs(deep.c_str()));  // already there
    EXPECT_EQ(real_path_fs.get_type((t / "a/b/c").c_str()), kovfs::ENTRY_DIRECTORY);

    kovfs_test::write_file(t / "file", "x");
    // A regular file in the way makes make_dirs fail, whether it is the final name or a parent.
    EXPECT_FALSE(real_path_fs.make_dirs((t / "file").c_str()));
    EXPECT_FALSE(real_path_fs.make_dirs((t / "file/sub").c_str()));
    EXPECT_FALSE(real_path_fs.make_dirs(""));
    EXPECT_FALSE(real_path_fs.make_dirs(nullptr));

    // remove: files and empty directories; a full directory stays.
    EXPECT_FALSE(real_path_fs.remove((t / "a/b").c_str()));
    // c is empty, so it goes, while b stays in place for the link check below.
    EXPECT_TRUE(real_path_fs.remove((t / "a/b/c").c_str()));
    EXPECT_FALSE(VFS_exists((t / "a/b/c").c_str()));
    EXPECT_TRUE(real_path_fs.remove((t / "file").c_str()));
    EXPECT_FALSE(VFS_exists((t / "file").c_str()));
    // Removing a path that is already gone reports failure.
    EXPECT_FALSE(real_path_fs.remove((t / "file").c_str()));
    // A link to a directory is removed itself, never its target.
    ASSERT_EQ(::symlink((t / "a").c_str(), (t / "link").c_str()), 0);
    EXPECT_TRUE(real_path_fs.remove((t / "link").c_str()));
    // a/b still being a directory shows that the link itself was deleted, not the tree it points
    // to.
    EXPECT_EQ(real_path_fs.get_type((t / "a/b").c_str()), kovfs::ENTRY_DIRECTORY);
    EXPECT_FALSE(real_path_fs.remove(nullptr));
}

TEST(RealPath, OneDriveAndTheRootPath) {
    std::vector<std::pair<std::string, std::string>> drives;
    real_path_fs.list_drives(
        [](void* u, const kovfs::DriveInfo* d) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(u)->emplace_back(d->name, d->root);
        },
        &drives);
    // Exactly one drive is reported, and its root is the file system root; its name is collected
    // but not checked.
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].second, "/");
    // The root path is relative to the working directory, unlike the drive root.
    EXPECT_STREQ(VFS_root_path(), "./");
}

TEST(RealPath, FullPathIsLexical) {
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    const std::string here = cwd;
    struct Case {
        const char* in;
        std::string out;
    };
    // Each case is resolved purely as text: .. above the root stops at the root, a trailing slash
    // is kept, missing/.. collapses even though missing does not exist, and a backslash is an
    // ordinary name character rather than a separator.
    const Case cases[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"/a//b/", "/a/b/"},
        {"/../..", "/"},
        {"/", "/"},
        {"rel/x", here + "/rel/x"},
        {"./missing/../y", here + "/y"},
        {"a\\b", here + "/a\\b"},
    };
    for (const Case& c : cases) {
        char out[256];
        // full_path and full_path_or_current_dir must agree on every case that fits the 256-byte
        // buffer.
        EXPECT_TRUE(real_path_fs.full_path(out, sizeof out, c.in)) << c.in;
        EXPECT_EQ(std::string(out), c.out) << c.in;
        char out2[256];
        real_path_fs.full_path_or_current_dir(c.in, out2);
        EXPECT_EQ(std::string(out2), c.out) << c.in;
    }

    char small[4];
    // Four bytes hold /ab plus its terminator, but /abcd needs six, so full_path fails rather than
    // cutting the result; a zero size, an empty path and a null path fail too.
    EXPECT_FALSE(real_path_fs.full_path(small, sizeof small, "/abcd"));
    EXPECT_TRUE(real_path_fs.full_path(small, sizeof small, "/ab"));
    EXPECT_STREQ(small, "/ab");
    EXPECT_FALSE(real_path_fs.full_path(small, 0, "/"));
    EXPECT_FALSE(real_path_fs.full_path(small, sizeof small, ""));
    EXPECT_FALSE(real_path_fs.full_path(small, sizeof small, nullptr));

    // Too long or empty: the current directory stands in.
    char out[256];
    // A 301-byte path cannot fit the 256-byte output, so the working directory is written instead,
    // or . when the working directory itself is too long.
    real_path_fs.full_path_or_current_dir(("/" + std::string(300, 'x')).c_str(), out);
    EXPECT_EQ(std::string(out), here.size() < 256 ? here : ".");
    real_path_fs.full_path_or_current_dir("", out);
    EXPECT_EQ(std::string(out), here.size() < 256 ? here : ".");
}

TEST(RealPath, TempDirEndsWithSlash) {
    char out[256];
    {
        // A slash is appended to TMPDIR unless it already ends with one.
        EnvOverride e("TMPDIR", "/var/tmp");
        real_path_fs.temp_dir(out);
        EXPECT_STREQ(out, "/var/tmp/");
    }
    {
        EnvOverride e("TMPDIR", "/scratch/");
        real_path_fs.temp_dir(out);
        EXPECT_STREQ(out, "/scratch/");
    }
    {
        EnvOverride e("TMPDIR", nullptr);
        real_path_fs.temp_dir(out);
        // With TMPDIR unset the result falls back to /tmp/.
        EXPECT_STREQ(out, "/tmp/");
    }
}

// Result of one saved_games_dir call: the folder written and everything logged during it.
struct FolderRun {
    std::string out;
    std::string log;
};

FolderRun saved_games() {
    char out[256];
    // The Z filler means an output left unterminated shows up as a 256-character string instead of
    // a read past the buffer.
    std::memset(out, 'Z', sizeof out);
    LogCapture cap;
    real_path_fs.saved_games_dir(out);
    // strnlen caps the read at the buffer size either way.
    return {std::string(out, strnlen(out, sizeof out)), cap.text()};
}

TEST(UserFolders, SavedGamesIsTheDataHome) {
    TempDir t;
    // All folder lookups in this test start from the temporary directory as HOME.
    EnvOverride home("HOME", t.path().c_str());
    {
        EnvOverride xdg("XDG_DATA_HOME", nullptr);
        const FolderRun r = saved_games();
        // With no XDG_DATA_HOME the data home is HOME/.local/share, and saved_games_dir creates it
        // without logging.
        EXPECT_EQ(r.out, t / ".local/share");
        EXPECT_EQ(real_path_fs.get_type(r.out.c_str()), kovfs::ENTRY_DIRECTORY);
        EXPECT_EQ(r.log, "");
        char app[256];
        real_path_fs.local_app_data_dir(app);
        // local_app_data_dir yields the same data home.
        EXPECT_EQ(std::string(app), t / ".local/share");
    }
    {
        EnvOverride xdg("XDG_DATA_HOME", (t / "xdg/data").c_str());
        // An absolute XDG_DATA_HOME is used as it stands.
        EXPECT_EQ(saved_games().out, t / "xdg/data");
    }
    {
        // A relative data home is not valid and is passed over.
        EnvOverride xdg("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(saved_games().out, t / ".local/share");
    }
}

TEST(UserFolders, HomeFromThePasswordDatabaseWhenUnset) {
    const struct passwd* pw = ::getpwuid(::getuid());
    if (!pw || !pw->pw_dir || !*pw->pw_dir) GTEST_SKIP() << "no password entry";
    // With HOME unset, the home comes from the password entry of the current user.
    EnvOverride home("HOME", nullptr);
    EnvOverride xdg("XDG_DATA_HOME", nullptr);
    char app[256];
    real_path_fs.local_app_data_dir(app);  // looked up, never created
    EXPECT_EQ(std::string(app), std::string(pw->pw_dir) + "/.local/share");
}

TEST(UserFolders, FallsBackToMyGamesThenDocumentsThenDot) {
    TempDir t;
    EnvOverride home("HOME", t.path().c_str());
    // The data home cannot be made: a file stands where a directory should.
    EnvOverride xdg("XDG_DATA_HOME", (t / "blocked/data").c_str());
    // The file named blocked makes the XDG data home impossible to create, which starts the chain
    // of fallbacks.
    kovfs_test::write_file(t / "blocked", "");

    // Both runs begin with the same two lines for the failed first choice, worded with Windows
    // folder names.
    const std::string head =
        "ERROR   VFS: Can't get 'Saved Games'\n"
        "ERROR   VFS: Failed to open '%USERPROFILE%\\Saved Games', trying to use 'MyDocuments\\My Games'\n";
    FolderRun r = saved_games();
    // The second choice is HOME/Documents/My Games, which saved_games_dir creates.
    EXPECT_EQ(r.out, t / "Documents/My Games");
    EXPECT_EQ(r.log, head + "INFO    VFS: Successfully opened 'MyDocuments\\My Games'\n");

    // "My Games" cannot be made: the documents folder itself.
    ASSERT_TRUE(real_path_fs.remove((t / "Documents/My Games").c_str()));
    // A file now stands where My Games should be, so the next run settles on HOME/Documents and
    // logs the path it could not create.
    kovfs_test::write_file(t / "Documents/My Games", "");
    r = saved_games();
    EXPECT_EQ(r.out, t / "Documents");
    EXPECT_EQ(r.log, head + "ERROR   VFS: Can't create 'My Games' as \"" + (t / "Documents/My Games") +
                         "\"\n"
                         "ERROR   VFS: Failed to open 'MyDocuments\\My Games', trying to use 'MyDocuments'\n"
                         "INFO    VFS: Successfully opened 'MyDocuments'\n");
}

TEST(UserFolders, UnusableHomeEndsAtDot) {
    TempDir t;
    kovfs_test::write_file(t / "home-is-a-file", "");
    EnvOverride home("HOME", (t / "home-is-a-file").c_str());
    EnvOverride xdg("XDG_DATA_HOME", nullptr);
    const FolderRun r = saved_games();
    // HOME is a file, so neither fallback finds a documents folder, and the result is the current
    // directory, logged as a warning.
    EXPECT_EQ(r.out, ".");
    EXPECT_EQ(r.log,
              "ERROR   VFS: Can't get 'Saved Games'\n"
              "ERROR   VFS: Failed to open '%USERPROFILE%\\Saved Games', trying to use 'MyDocuments\\My Games'\n"
              "ERROR   VFS: Can't get 'My Documents' folder\n"
              "ERROR   VFS: Failed to open 'MyDocuments\\My Games', trying to use 'MyDocuments'\n"
              "ERROR   VFS: Can't get 'My Documents' folder\n"
              "WARNING VFS: Failed to open 'MyDocuments', using current folder '.'\n");
}

TEST(UserFolders, TooLongForTheBufferIsAFailureNotACut) {
    TempDir t;
    // A home whose folders exist but whose data home does not fit 256 bytes.
    std::string home = t.path();
    while (home.size() < 240) home += "/" + std::string(20, 'h');
    // The whole chain of home folders is created, so only the length of the derived paths can
    // fail.
    ASSERT_TRUE(real_path_fs.make_dirs(home.c_str()));
    EnvOverride h("HOME", home.c_str());
    EnvOverride xdg("XDG_DATA_HOME", nullptr);
    const FolderRun r = saved_games();
    // An output path that would not fit counts as a failure of every choice, giving . rather than
    // a truncated folder.
    EXPECT_EQ(r.out, ".");
    char app[256];
    real_path_fs.local_app_data_dir(app);
    EXPECT_STREQ(app, ".");
}

TEST(UserFolders, LongNamesInTheLogStopAtACharacterBoundary) {
    TempDir t;
    // "My Games" cannot be made and its path is over 260 bytes of
    // two-byte characters: the logged path is cut before a whole character.
    std::string home = t.path() + "/";
    while (home.size() < 255) home += "\xC3\xA9";  // é
    // Documents exists but My Games is blocked by a file, and the data home is blocked too, so the
    // My Games failure is logged with its long path.
    ASSERT_TRUE(real_path_fs.make_dirs((home + "/Documents").c_str()));
    kovfs_test::write_file(home + "/Documents/My Games", "");
    EnvOverride h("HOME", home.c_str());
    EnvOverride xdg("XDG_DATA_HOME", (t / "blocked/x").c_str());
    kovfs_test::write_file(t / "blocked", "");
    const FolderRun r = saved_games();
    const std::string marker = "Can't create 'My Games' as \"";
    const auto at = r.log.find(marker);
    ASSERT_NE(at, std::string::npos) << r.log;
    const auto end = r.log.find('"', at + marker.size());
    const std::string shown = r.log.substr(at + marker.size(), end - at - marker.size());
    // The logged path is at most 260 bytes and is a prefix of the real path, so it was cut rather
    // than rewritten.
    EXPECT_LE(shown.size(), 260u);
    EXPECT_EQ(shown, (home + "/Documents/My Games").substr(0, shown.size()));
    // Ends on a complete character.
    EXPECT_NE(static_cast<unsigned char>(shown.back()), 0xC3);
}

}  // namespace
