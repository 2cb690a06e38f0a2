/*
 * Exercises kovfs::map_file and MemBuffer through their public results. For regular files,
 * map_file must return a buffer and set its out-flag, and an empty file gives size 0 with a null
 * data pointer. A missing path, a directory and a FIFO must all return nothing with the flag
 * cleared. A mapped buffer keeps its size across unmap and remap. A remap after the file shrank
 * fails and leaves the buffer empty. A fresh MemBuffer holds no bytes and one reference.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "kovfs/MappedFileBuffer.h"
#include "kovfs/MemBuffer.h"
#include "kovfs/support/TempDir.h"

namespace {

using kovfs_test::TempDir;

TEST(MapFile, MapsWholeFilesAndTellsWhetherTheyOpened) {
    TempDir t;
    kovfs_test::write_file(t / "data", "mapped content");
    kovfs_test::write_file(t / "empty", "");
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0666), 0);

    bool opened = false;
    auto b = kovfs::map_file((t / "data").c_str(), &opened);
    EXPECT_TRUE(opened);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->size(), 14u);
    EXPECT_EQ(std::memcmp(b->data(), "mapped content", 14), 0);

    auto e = kovfs::map_file((t / "empty").c_str(), &opened);
    EXPECT_TRUE(opened);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size(), 0u);
    EXPECT_EQ(e->data(), nullptr);

    for (const std::string& p : {t / "missing", t.path(), t / "fifo"}) {
        // The flag is set true first, so the check below proves map_file clears it on failure, not
        // just leaves it alone.
        opened = true;
        EXPECT_FALSE(kovfs::map_file(p.c_str(), &opened)) << p;
        EXPECT_FALSE(opened) << p;
    }
}

TEST(MapFile, UnmapAndRemap) {
    TempDir t;
    kovfs_test::write_file(t / "data", "0123456789");
    bool opened = false;
    auto b = kovfs::map_file((t / "data").c_str(), &opened);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->remap());  // already mapped
    b->unmap();
    EXPECT_EQ(b->data(), nullptr);
    EXPECT_EQ(b->size(), 10u);
    ASSERT_TRUE(b->remap());
    EXPECT_EQ(std::memcmp(b->data(), "0123456789", 10), 0);

    // A file cut shorter while unmapped is not mapped again.
    b->unmap();
    ASSERT_EQ(::truncate((t / "data").c_str(), 3), 0);
    EXPECT_FALSE(b->remap());
    EXPECT_EQ(b->size(), 0u);
    EXPECT_EQ(b->data(), nullptr);

    // A fresh map of the shrunk file sees the new length, unlike the stale buffer.
    auto e = kovfs::map_file((t / "data").c_str(), &opened);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size(), 3u);
}

TEST(MemBuffer, StartsEmpty) {
    auto b = kovfs::MemBuffer::create();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), 0u);
    EXPECT_EQ(b->data(), nullptr);
    EXPECT_EQ(b->refCount(), 1u);
}

}  // namespace
