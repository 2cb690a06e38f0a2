#pragma once
// Mounted sources of the read-only virtual file system.
//
// Every source (a directory on disk, a zip archive, a KOCZ archive) is served
// by a driver. A driver carries its mount record, lists its entries once per
// indexing pass, and opens or describes an entry by the index it listed it
// under. Drivers are made by factories, plain functions that each recognise
// one kind of source; the mount manager owns them through DriverPtr.

#include <atomic>
#include <cstdint>
#include <memory>

#include "ko/Allocator.h"
#include "kovfs/FileStat.h"
#include "kovfs/drivers/OpenCounter.h"

namespace kovfs {

class IFile;

class IDriver {
public:
    // Called once per entry: index within the driver, the lower-cased virtual
    // path, the virtual path in its own letter case, and the EntryType. The
    // strings live only for the call.
    using EntryFn = void (*)(void* user, std::uint64_t index, const char* lower_path, const char* vfs_path,
                             std::int32_t type);

    // The record holds exactly what the factory received, plus the path it reads.
    IDriver(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
            const char* tag);
    virtual ~IDriver();

    IDriver(const IDriver&) = delete;
    IDriver& operator=(const IDriver&) = delete;

    // Every entry of the source, in the driver's entry order.
    virtual void for_each_entry(EntryFn fn, void* user) = 0;
    // Size (0 for directories), modification time and type of an entry.
    virtual void stat(std::uint64_t index, FileStat* out) = 0;
    // A new file the caller ends with close(); null for a directory or on failure.
    virtual IFile* open(std::uint64_t index) = 0;
    // "FSDriver", "ZipDriver" or "KOCZDriver".
    virtual const char* type_name() const = 0;
    // True while a file opened from this driver is not yet closed.
    virtual bool has_open_files() const = 0;
    // Destroys the driver and frees its memory.
    virtual void release() = 0;
    // Drops what can be rebuilt on the next use (archives: their mapping,
    // while no file is open).
    virtual void release_cached_data() = 0;
    // True: files of this driver are not shown to the open observer.
    virtual bool skip_open_observer() const = 0;

    const char* tag() const noexcept { return m_tag.c_str(); }
    const char* source_path() const noexcept { return m_source_path.c_str(); }
    const char* source() const noexcept { return m_source.c_str(); }
    const char* mount_point() const noexcept { return m_mount_point.c_str(); }
    std::uint64_t id() const noexcept { return m_id; }

    std::int64_t mount_count() const noexcept { return m_mount_count.load(std::memory_order_acquire); }
    void add_mount() noexcept { m_mount_count.fetch_add(1, std::memory_order_acq_rel); }
    // Returns the new count.
    std::int64_t drop_mount() noexcept { return m_mount_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

    // The files opened from this driver and not yet closed: a driver hands
    // the counter to every file it opens.
    OpenCounter& open_files() noexcept { return m_open_files; }
    const OpenCounter& open_files() const noexcept { return m_open_files; }

private:
    ko::string m_tag;
    ko::string m_source_path;
    ko::string m_source;
    ko::string m_mount_point;
    std::uint64_t m_id;
    std::atomic<std::int64_t> m_mount_count{1};
    OpenCounter m_open_files;
};

// Ends a driver through its release().
struct DriverReleaser {
    void operator()(IDriver* driver) const noexcept {
        if (driver) driver->release();
    }
};
using DriverPtr = std::unique_ptr<IDriver, DriverReleaser>;

// Makes a driver for a source, or answers null. A factory sets *exclusive
// before returning (true: no later factory is tried for this source). It
// leaves error_text alone when the source is not of its kind, and writes a
// NUL-terminated message of at most error_capacity bytes when it is of its
// kind but cannot be used.
using DriverFactory = IDriver* (*)(std::uint64_t id, const char* source, const char* source_path,
                                   const char* mount_point, const char* tag, char* error_text,
                                   std::uint64_t error_capacity, bool* exclusive);

// The built-in factories in the order the manager tries them: directory,
// zip archive, KOCZ archive.
constexpr int kBuiltinFactoryCount = 3;
const DriverFactory* builtin_driver_factories();

}  // namespace kovfs
