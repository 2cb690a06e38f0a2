#pragma once
// The directory driver: a directory on disk mounted read-only. The whole
// tree below it is listed once, when the driver is made; its files are then
// opened through the real-file classes, with metadata from the source's own
// ".metadata.json".

#include <cstdint>

#include "ko/Allocator.h"
#include "ko/String.h"
#include "kovfs/FileMeta.h"
#include "kovfs/drivers/FilePool.h"
#include "kovfs/drivers/IDriver.h"

namespace kovfs {

// Receives one entry of a listed directory: the directory as passed to the
// scanner, the entry's name and its EntryType.
using ScanFn = void (*)(void* user, const char* dir, const char* name, std::int32_t type);

// Lists one real directory ("." when dir is empty), names in byte order.
// Reports regular files and directories, links by what they lead to; skips
// ".", "..", ".metadata.json" and anything else (devices, sockets, broken
// links), and names holding '\\' (with a WARNING: they would read as
// separators). False when the directory cannot be listed.
bool scan_dir(const char* dir, ScanFn fn, void* user);

class FSDriver final : public IDriver {
public:
    struct Entry {
        ko::StackStringBuf<256> vfs_path;    // mount point + path below the source, normalised, case kept
        ko::StackStringBuf<256> lower_path;  // vfs_path lower-cased
        ko::StackStringBuf<256> real_path;   // the path on disk: the source and the names as they are
        std::int32_t type = ENTRY_FILE;
    };

    // The factory: a driver for an existing directory, null (no error text)
    // for anything else. Never exclusive. A malformed ".metadata.json" throws
    // ko::JsonError.
    static IDriver* create(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                           const char* tag, char* error_text, std::uint64_t error_capacity, bool* exclusive);

    FSDriver(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
             const char* tag);

    void for_each_entry(EntryFn fn, void* user) override;
    // An index beyond the entries throws std::out_of_range.
    void stat(std::uint64_t index, FileStat* out) override;
    IFile* open(std::uint64_t index) override;
    const char* type_name() const override { return "FSDriver"; }
    bool has_open_files() const override { return open_files().any_open(); }
    void release() override { delete this; }
    void release_cached_data() override {}
    bool skip_open_observer() const override { return false; }

    const ko::vector<Entry>& entries() const noexcept { return m_entries; }

private:
    struct Scan;
    static void scan_entry(void* user, const char* dir, const char* name, std::int32_t type);
    void load_metadata();

    ko::vector<Entry> m_entries;
    DriverMeta m_metadata;
};

}  // namespace kovfs
