/*
 * Checks read opens of real files. open_read returns a WinFileRO for files under
 * map_size_threshold bytes and an FSMappedFile from that size on, and both must give the same
 * content, size, position rules and shared whole-file buffer. Other tests cover refused writes and
 * paths that are not regular files. They also cover content loaded lazily at the size taken at
 * open, allocation failure, and the open counter with served metadata. The last test uses an
 * observer that sees each read open and may replace its file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ko/Allocator.h"
#include "kovfs/IFile.h"
#include "kovfs/RealPathFS.h"
#include "kovfs/drivers/FSMappedFile.h"
#include "kovfs/drivers/OpenRead.h"
#include "kovfs/drivers/WinFileRO.h"
#include "kovfs/support/TempDir.h"

namespace {

using kovfs::real_path_fs;
using kovfs_test::LogCapture;
using kovfs_test::TempDir;
using testing::HasSubstr;

// Builds n deterministic bytes from the index (i = 1 gives 131), so a read at the wrong offset
// shows as a content mismatch.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 11));
    return s;
}

// Reads in chunk-sized calls until a read returns 0, appending only the bytes each call reports.
std::string read_all(kovfs::IFile* f, std::size_t chunk) {
    std::string out;
    std::string buf(chunk, '\0');
    for (;;) {
        const std::uint64_t n = f->read(buf.data(), chunk);
        if (n == 0) break;
        out.append(buf.data(), n);
    }
    return out;
}

TEST(RealRead, SizesAroundTheMappingThreshold) {
    // Pins the threshold so the case sizes below sit one byte under it, exactly at it, and above
    // it.
    ASSERT_EQ(kovfs::map_size_threshold, 2012000u);
    struct Case {
        std::size_t size;
        bool mapped;
    };
    // Zero and one byte are covered too; a size equal to the threshold already maps.
    const Case cases[] = {{0, false}, {1, false}, {2011999, false}, {2012000, true}, {2500001, true}};
    TempDir t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = t / ("f" + std::to_string(c.size));
        const std::string content = pattern(c.size);
        kovfs_test::write_file(path, content);

        kovfs::IFile* f = real_path_fs.open_read(path.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dynamic_cast<kovfs::FSMappedFile*>(f) != nullptr, c.mapped);
        EXPECT_EQ(dynamic_cast<kovfs::WinFileRO*>(f) != nullptr, !c.mapped);
        EXPECT_STREQ(f->name(), path.c_str());
        EXPECT_STREQ(f->source(), "");
        EXPECT_EQ(f->size(), c.size);
        // The odd 65539-byte chunk leaves a short final read for the larger sizes.
        EXPECT_EQ(read_all(f, 65536 + 3), content);
        EXPECT_EQ(f->tell(), c.size);

        // Seeking to the size is allowed and reads nothing; one past is refused.
        EXPECT_TRUE(f->seek(c.size));
        char b = 0;
        EXPECT_EQ(f->read(&b, 1), 0u);
        EXPECT_FALSE(f->seek(c.size + 1));
        // The refused seek leaves the position at the end.
        EXPECT_EQ(f->tell(), c.size);

        kovfs::BufferPtr<> whole = f->get_buffer();
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->size(), c.size);
        if (c.size) {
            EXPECT_EQ(std::memcmp(whole->data(), content.data(), c.size), 0);
        }
        EXPECT_EQ(f->get_buffer().get(), whole.get());  // loaded once, shared
        f->close();
        // The buffer outlives the file.
        if (c.size) {
            EXPECT_EQ(std::memcmp(whole->data(), content.data(), c.size), 0);
        }
    }
}

TEST(RealRead, ReadOnlyFilesRefuseWrites) {
    TempDir t;
    kovfs_test::write_file(t / "small", "abc");
    kovfs_test::write_file(t / "big", pattern(kovfs::map_size_threshold));
    kovfs::IFile* small = real_path_fs.open_read((t / "small").c_str());
    kovfs::IFile* big = real_path_fs.open_read((t / "big").c_str());
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    {
        LogCapture cap;
        // Only the unmapped reader logs the refusal; the mapped one returns 0 silently, and the
        // file on disk stays unchanged.
        EXPECT_EQ(small->write("x", 1), 0u);
        EXPECT_EQ(cap.text(), "ALERT   VIDADIDADURU: WinFileRO::write() is NOT allowed!\n");
    }
    {
        LogCapture cap;
        EXPECT_EQ(big->write("x", 1), 0u);
        EXPECT_EQ(cap.text(), "");
    }
    small->close();
    big->close();
    EXPECT_EQ(kovfs_test::read_file(t / "small"), "abc");
}

TEST(RealRead, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDir t;
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0666), 0);
    LogCapture cap;
    // A directory, a fifo with no writer, a missing name and a null path all give null; the fifo
    // open returning at all shows that it does not wait for a writer.
    EXPECT_EQ(real_path_fs.open_read(t.path().c_str()), nullptr);
    EXPECT_EQ(real_path_fs.open_read((t / "fifo").c_str()), nullptr);
    EXPECT_EQ(real_path_fs.open_read((t / "missing").c_str()), nullptr);
    EXPECT_EQ(real_path_fs.open_read(nullptr), nullptr);
    EXPECT_EQ(cap.text(), "");  // the read open is quiet
    // The common open says so when asked to.
    LogCapture cap2;
    // This call, with false as its last argument, logs the failure that open_read keeps quiet.
    EXPECT_EQ(kovfs::open_real_file((t / "fifo").c_str(), kovfs::OPEN_READ, false), nullptr);
    EXPECT_EQ(cap2.text(), "ERROR   VIDADIDADURU: Can't open file '" + (t / "fifo") + "' from real path fs.\n");
}

TEST(RealRead, LoadedFileKeepsItsSizeAtOpen) {
    TempDir t;
    const std::string path = t / "grow";
    kovfs_test::write_file(path, "0123456789");
    kovfs::IFile* f = real_path_fs.open_read(path.c_str());
    ASSERT_NE(f, nullptr);
    // Shrinks before the first read: the missing bytes read as zeros.
    ASSERT_EQ(::truncate(path.c_str(), 4), 0);
    char buf[10];
    // All 10 bytes counted at open are returned though only 4 remain on disk, so the size is fixed
    // at open and the content is read at the first read.
    EXPECT_EQ(f->read(buf, sizeof buf), 10u);
    EXPECT_EQ(std::string(buf, 10), std::string("0123") + std::string(6, '\0'));
    f->close();
}

// Refuses every allocation of 1000 bytes or more, so the 5000-byte load fails while small
// allocations still work.
void* fail_big_malloc(std::size_t n) { return n >= 1000 ? nullptr : std::malloc(n); }

TEST(RealRead, ContentThatCannotBeAllocatedReadsAsEmpty) {
    TempDir t;
    kovfs_test::write_file(t / "f", pattern(5000));
    kovfs::IFile* f = real_path_fs.open_read((t / "f").c_str());
    ASSERT_NE(f, nullptr);
    char buf[16];
    {
        LogCapture cap;  // the out-of-memory report
        // The hook is removed right after the read so that only the load fails.
        ko::setMallocHook(fail_big_malloc);
        const std::uint64_t n = f->read(buf, sizeof buf);
        ko::setMallocHook(nullptr);
        EXPECT_EQ(n, 0u);
    }
    // The size from open survives, and the shared buffer exists but has zero length.
    EXPECT_EQ(f->size(), 5000u);
    ASSERT_TRUE(f->get_buffer());
    EXPECT_EQ(f->get_buffer()->size(), 0u);
    f->close();
}

TEST(RealRead, CounterFollowsOpenFilesAndMetadataIsServed) {
    TempDir t;
    kovfs_test::write_file(t / "small", "abc");
    kovfs_test::write_file(t / "big", pattern(kovfs::map_size_threshold));
    kovfs::DriverMeta meta;
    kovfs::parse_metadata_json(R"({"k": {"lod": {"type": "int", "value": 3}}})", meta);
    // fm points at the metadata of key k, the only entry parsed.
    const kovfs::FileMeta* fm = &meta.begin()->second;

    kovfs::OpenCounter counter;
    kovfs::IFile* a = kovfs::open_mapped_or_ro((t / "small").c_str(), "small", "src", fm, &counter);
    kovfs::IFile* b = kovfs::open_mapped_or_ro((t / "big").c_str(), "big", "src", fm, &counter);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A failed open is not counted.
    EXPECT_EQ(kovfs::open_mapped_or_ro((t / "none").c_str(), "none", "src", fm, &counter), nullptr);
    EXPECT_EQ(counter.count(), 2);
    for (kovfs::IFile* f : {a, b}) {
        std::int64_t v = 0;
        EXPECT_TRUE(f->get_meta_int("lod", &v));
        EXPECT_EQ(v, 3);
        EXPECT_FALSE(f->get_meta_int("other", &v));
        EXPECT_STREQ(f->source(), "src");
    }
    EXPECT_STREQ(a->name(), "small");
    a->close();
    // Each close drops the count by one.
    EXPECT_EQ(counter.count(), 1);
    b->close();
    EXPECT_EQ(counter.count(), 0);
}

class ReplacingObserver : public kovfs::IOpenObserver {
public:
    int calls = 0;
    std::string last;
    kovfs::IFile* on_file_open(const char* path, kovfs::IFile* file) override {
        ++calls;
        last = path;
        // Closes the file it was handed and returns null, so open_read yields null for every
        // observed path.
        file->close();
        return nullptr;  // refuse every file
    }
    void on_buffer(const char*, kovfs::IBuffer*, const char*) override {}
};

TEST(RealRead, OpenObserverSeesAndMayReplaceReadOpens) {
    TempDir t;
    kovfs_test::write_file(t / "f", "abc");
    ReplacingObserver observer;
    // The observer is global, so it is cleared right after the two opens.
    kovfs::set_open_observer(&observer);
    kovfs::IFile* f = real_path_fs.open_read((t / "f").c_str());
    kovfs::IFile* w = VFS_open_rewrite((t / "g").c_str());
    kovfs::set_open_observer(nullptr);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(observer.calls, 1);  // writers are not observed
    EXPECT_EQ(observer.last, t / "f");
    ASSERT_NE(w, nullptr);
    w->close();
}

}  // namespace
