/*
 * Checks write opens of real files through the VFS_ functions and real_path_fs. Rewrite truncates
 * at open, append starts at the end yet lets seek place writes, and both create missing files.
 * Failed writable opens, reads and writes log a line with the path, the system call and its
 * argument, and the system's error text. Failed opens then add a generic failure line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kovfs/IFile.h"
#include "kovfs/RealPathFS.h"
#include "kovfs/support/TempDir.h"

namespace {

using kovfs::real_path_fs;
using kovfs_test::LogCapture;
using kovfs_test::TempDir;
using testing::HasSubstr;

TEST(RealWrite, RewriteTruncatesAndAppendAppends) {
    TempDir t;
    const std::string path = t / "f.bin";
    kovfs_test::write_file(path, std::string(100, 'x'));

    kovfs::IFile* f = VFS_open_rewrite(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kovfs_test::file_size_of(path), 0u);  // before anything is written
    EXPECT_STREQ(f->name(), path.c_str());
    EXPECT_STREQ(f->source(), "");
    EXPECT_EQ(VFS_write(f, "hello", 5), 5u);
    VFS_close(f);
    EXPECT_EQ(kovfs_test::read_file(path), "hello");

    kovfs_test::write_file(path, std::string(100, 'x'));
    f = real_path_fs.open_append(path.c_str());
    ASSERT_NE(f, nullptr);
    // open_append leaves the position at the old end, 100 bytes in.
    EXPECT_EQ(f->tell(), 100u);
    EXPECT_EQ(f->write("12345", 5), 5u);
    EXPECT_EQ(f->size(), 105u);
    // Unlike O_APPEND, a seek decides where the next write lands.
    EXPECT_TRUE(f->seek(0));
    EXPECT_EQ(f->write("AB", 2), 2u);
    f->close();
    // The seek made AB overwrite the first two bytes, while 12345 stayed at the old end.
    EXPECT_EQ(kovfs_test::read_file(path), "AB" + std::string(98, 'x') + "12345");

    // Both create a missing file.
    f = real_path_fs.open_append((t / "new-append").c_str());
    ASSERT_NE(f, nullptr);
    f->close();
    f = real_path_fs.open_rewrite((t / "new-rewrite").c_str());
    ASSERT_NE(f, nullptr);
    f->close();
    EXPECT_TRUE(VFS_exists((t / "new-append").c_str()));
    EXPECT_TRUE(VFS_exists((t / "new-rewrite").c_str()));
}

TEST(RealWrite, RawFileReadsSeeksAndZeroFillsShortReads) {
    TempDir t;
    const std::string path = t / "r.bin";
    kovfs::IFile* f = VFS_open_rewrite(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write("abcdef", 6), 6u);
    EXPECT_EQ(f->tell(), 6u);
    EXPECT_TRUE(f->seek(2));
    EXPECT_EQ(f->tell(), 2u);
    // A writable raw file has no whole-file buffer and no metadata.
    EXPECT_FALSE(f->get_buffer());
    const char* s = nullptr;
    EXPECT_FALSE(f->get_meta_string("k", &s));
    f->close();

    // The read side of a raw file is the system's: a read past the end comes
    // up short and the rest of the destination is zeros.
    f = real_path_fs.open_append(path.c_str());
    ASSERT_NE(f, nullptr);
    // Position 4 of the 6-byte file leaves only two bytes, but the write-only handle fails the
    // read before that matters.
    ASSERT_TRUE(f->seek(4));
    char buf[8];
    // The # filler shows that the whole destination is zeroed even though the read returns 0.
    std::memset(buf, '#', sizeof buf);
    {
        LogCapture cap;
        // Opened write-only: the read fails and is logged.
        EXPECT_EQ(f->read(buf, sizeof buf), 0u);
        EXPECT_THAT(cap.text(), HasSubstr("ERROR   VIDADIDADURU: [" + path + "] ReadFile(8): "));
    }
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(8, '\0'));
    f->close();
}

TEST(RealWrite, RewriteInMissingDirectoryLogsBothLines) {
    TempDir t;
    const std::string path = t / "no/such/dir/f.kov";
    LogCapture cap;
    // Neither open creates the missing directories; each failure logs the system line and then the
    // generic line.
    EXPECT_EQ(VFS_open_rewrite(path.c_str()), nullptr);
    EXPECT_EQ(real_path_fs.open_append(path.c_str()), nullptr);
    const std::string log = cap.text();
    const std::string open_failed = "ERROR   VIDADIDADURU: Can't open file '" + path + "' from real path fs.\n";
    EXPECT_EQ(log, "ERROR   VIDADIDADURU: [" + path + "] CreateFile(REWRITE): No such file or directory\n" + open_failed +
                       "ERROR   VIDADIDADURU: [" + path + "] CreateFile(APPEND): No such file or directory\n" +
                       open_failed);
}

TEST(RealWrite, UnwritableTargetsGiveNullAndTheSystemText) {
    TempDir t;
    kovfs_test::write_file(t / "plain", "keep");
    struct Case {
        std::string path;
        const char* system_text;
    };
    const Case cases[] = {
        {t.path(), "Is a directory"},
        {t / "plain/below", "Not a directory"},
        {"", "No such file or directory"},
        {t / std::string(300, 'n'), "File name too long"},
    };
    // A directory, a path through a file, an empty path and a 300-character name each fail with
    // the system's own text for that error.
    for (const Case& c : cases) {
        LogCapture cap;
        EXPECT_EQ(VFS_open_rewrite(c.path.c_str()), nullptr) << c.path;
        EXPECT_THAT(cap.text(), HasSubstr("[" + c.path + "] CreateFile(REWRITE): " + c.system_text + "\n")) << c.path;
    }
    // The failed open below plain must leave its content untouched.
    EXPECT_EQ(kovfs_test::read_file(t / "plain"), "keep");
}

TEST(RealWrite, ReadOpenOfMissingPathIsQuiet) {
    TempDir t;
    LogCapture cap;
    EXPECT_EQ(real_path_fs.open_read((t / "missing").c_str()), nullptr);
    EXPECT_EQ(cap.text(), "");
}

TEST(RealWrite, WriteToFullDeviceReturnsShortCountAndLogs) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // /dev/full accepts the open but fails every write for lack of space.
    kovfs::IFile* f = VFS_open_rewrite("/dev/full");
    ASSERT_NE(f, nullptr);
    LogCapture cap;
    // The failed write reports 0 bytes and logs the requested count.
    EXPECT_EQ(VFS_write(f, "data", 4), 0u);
    EXPECT_EQ(cap.text(), "ERROR   VIDADIDADURU: [/dev/full] WriteFile(4): No space left on device\n");
    VFS_close(f);
}

TEST(RealWrite, NullFileIsRefusedAndIgnored) {
    LogCapture cap;
    EXPECT_EQ(VFS_write(nullptr, "x", 1), 0u);
    // Closing null is silent; only the write logged.
    VFS_close(nullptr);
    EXPECT_EQ(cap.text(), "ERROR   VFS: VFS_write(NULL)\n");
    // open_real_file refuses a mode value of 7 and a null path.
    EXPECT_EQ(kovfs::open_real_file("x", 7, true), nullptr);
    EXPECT_EQ(kovfs::open_real_file(nullptr, kovfs::OPEN_REWRITE, true), nullptr);
}

TEST(RealWrite, RewriteOfFifoWithoutReaderDoesNotBlock) {
    TempDir t;
    const std::string fifo = t / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    LogCapture cap;
    // The fifo has no reader, so the rewrite open fails and logs instead of waiting.
    EXPECT_EQ(VFS_open_rewrite(fifo.c_str()), nullptr);
    EXPECT_THAT(cap.text(), HasSubstr("CreateFile(REWRITE)"));
}

TEST(RealWrite, LargeWriteIsCompleteAndRelativePathsWork) {
    TempDir t;
    char old[4096];
    ASSERT_TRUE(::getcwd(old, sizeof old));
    ASSERT_EQ(::chdir(t.path().c_str()), 0);
    // 3 << 20 is 3145728 bytes of a repeating pattern, written in one call.
    std::string data(3 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    // The relative name is resolved at open, so returning to the old directory before writing
    // still puts the data in the temporary directory.
    kovfs::IFile* f = VFS_open_rewrite("rel.bin");
    ASSERT_EQ(::chdir(old), 0);
    ASSERT_NE(f, nullptr);
    // The single write must report every byte as written.
    EXPECT_EQ(VFS_write(f, data.data(), data.size()), data.size());
    EXPECT_EQ(f->size(), data.size());
    VFS_close(f);
    EXPECT_EQ(kovfs_test::read_file(t / "rel.bin"), data);
}

}  // namespace
