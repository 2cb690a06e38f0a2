// The script source over the real file system.

#include <memory>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kovfs/LuaSource.h"
#include "kovfs/support/TempDir.h"

namespace {

using kovfs_test::LogCapture;
using kovfs_test::TempDir;

// Wraps the raw reader from lua_source().open in a unique_ptr so each test deletes it when it goes
// out of scope; a null result becomes an empty unique_ptr, which the tests check with ASSERT_TRUE
// and EXPECT_FALSE.
std::unique_ptr<ko::ILuaReader> open_script(const std::string& path) {
    return std::unique_ptr<ko::ILuaReader>(kovfs::lua_source().open(path.c_str()));
}

TEST(LuaSource, GivesTheWholeScriptAsOneChunk) {
    TempDir dir;
    const struct {
        const char* name;
        std::string content;
    } cases[] = {{"ten.lua", "print(1)\n\n"}, {"empty.lua", ""}, {"zeros.lua", std::string("a\0b", 3)}};
    for (const auto& c : cases) {
        kovfs_test::write_file(dir / c.name, c.content);
        auto reader = open_script(dir / c.name);
        ASSERT_TRUE(reader) << c.name;
        // Even the empty script is not at its end before the first read, and its one read gives a
        // non-null pointer with size 0.
        EXPECT_FALSE(reader->at_end());
        // Size is preset to 99 so the comparison below shows that read wrote the real length.
        std::uint64_t size = 99;
        const char* chunk = reader->read(&size);
        ASSERT_NE(chunk, nullptr) << c.name;
        EXPECT_EQ(std::string(chunk, size), c.content);
        size = 99;
        // After the single chunk, a second read returns null and leaves size at the preset 99, so
        // the end case writes no length.
        EXPECT_EQ(reader->read(&size), nullptr);
        EXPECT_EQ(size, 99u);
    }
}

TEST(LuaSource, MissingScriptIsNullAndQuiet) {
    TempDir dir;
    LogCapture log;
    // A missing file and a null path both give no reader and write nothing to the log, unlike the
    // unreadable paths in the next test.
    EXPECT_FALSE(open_script(dir / "missing.lua"));
    EXPECT_EQ(kovfs::lua_source().open(nullptr), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(LuaSource, UnreadableScriptGivesAnEmptyReaderAndLogs) {
    TempDir dir;
    const std::string fifo = dir / "pipe.lua";
    // Mode 0600 lets the owner read and write the FIFO. It exists on disk, yet the source cannot
    // read it as a script.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The temporary directory and the FIFO both exist but are not readable as files. Each gives a
    // non-null reader that is already at its end, returns null without touching size, and logs an
    // error naming the path.
    for (const std::string& path : {dir.path(), fifo}) {
        LogCapture log;
        auto reader = open_script(path);
        ASSERT_TRUE(reader) << path;
        EXPECT_TRUE(reader->at_end());
        std::uint64_t size = 5;
        EXPECT_EQ(reader->read(&size), nullptr);
        EXPECT_EQ(size, 5u);
        EXPECT_NE(log.text().find("ERROR   VIDADIDADURU: Can't open file '" + path + "' from real path fs."),
                  std::string::npos)
            << log.text();
    }
}

TEST(LuaSource, ReaderKeepsTheContentAfterTheFileIsGone) {
    TempDir dir;
    kovfs_test::write_file(dir / "s.lua", "return 42");
    auto reader = open_script(dir / "s.lua");
    ASSERT_TRUE(reader);
    // Overwriting the file after open does not change what the reader returns, so the whole
    // content is taken when the reader is opened.
    kovfs_test::write_file(dir / "s.lua", "changed");
    std::uint64_t size = 0;
    const char* chunk = reader->read(&size);
    EXPECT_EQ(std::string(chunk, size), "return 42");
}

}  // namespace
