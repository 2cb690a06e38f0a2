#pragma once
// The interface of the read-only virtual file system: sources are mounted
// under virtual paths beginning with '/', and files are then found, listed
// and read by those paths. The mount manager implements it.

#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "kovfs/FileStat.h"
#include "kovfs/IBuffer.h"
#include "kovfs/drivers/IDriver.h"

namespace kovfs {

class IFile;

// One listed entry: a path (or a bare name) and its EntryType.
struct ListEntry {
    ko::string path;
    std::int32_t type = ENTRY_NONE;
};

// Listing filter: keeps an entry when it answers true; an empty one keeps all.
using ListFilter = std::function<bool(const char* name, std::int32_t type)>;
// Receives the content of one provider of a path.
using ReadAllFn = std::function<void(BufferPtr<> buffer)>;
// Remount: the replacement source for a mounted source path, or "" to keep it.
using RemountFn = ko::string (*)(const char* source_path, void* user);
using SourceFn = void (*)(const char* source_path, void* user);
using WalkFn = void (*)(void* user, const char* dir, const char* name, std::int32_t type);
using MountFn = void (*)(const char* mount_point, const char* source_path, void* user);

// The all-ones mount id: a failed mount.
constexpr std::uint64_t kInvalidMountId = ~std::uint64_t{0};

class IVFSandbox {
public:
    virtual ~IVFSandbox() {}
    virtual void reserved_hook() {}

    virtual std::uint64_t mount(const char* source, const char* mount_point, bool append, const char* tag,
                                bool quiet) = 0;
    virtual bool unmount(std::uint64_t id) = 0;
    virtual bool unmount_by_tag(const char* tag) = 0;
    virtual bool unmount_by_source(const char* source) = 0;
    virtual void remount(RemountFn fn, void* user) = 0;

    virtual bool stat(const char* path, FileStat* out) = 0;
    virtual bool exists(const char* path) = 0;
    virtual IFile* open(const char* path, bool write, bool quiet) = 0;
    virtual BufferPtr<> read_file(const char* path, bool quiet) = 0;
    // Always refused on this read-only system; flags and reserved are not used.
    virtual bool open_write(const char* path, std::uint32_t flags, void* reserved, bool quiet) = 0;
    virtual void read_all(const char* path, ReadAllFn fn, bool quiet) = 0;
    virtual bool reserved_query_a(const char*) { return false; }
    virtual bool reserved_query_b(const char*) { return false; }
    virtual bool sources_of(const char* path, SourceFn fn, void* user) = 0;
    virtual void walk(const char* dir, WalkFn fn, void* user) = 0;
    virtual ko::vector<ko::string> sources_at(const char* mount_point) = 0;
    virtual void for_each_mount(MountFn fn, void* user) = 0;
    virtual ko::vector<ko::string> list_names(const char* dir, ListFilter filter, bool names_only) = 0;
    virtual ko::vector<ListEntry> list(const char* dir, ListFilter filter, bool names_only) = 0;
    virtual void release_cached_data() = 0;

    virtual void add_driver_factory(DriverFactory factory, bool append) = 0;
    virtual void remove_driver_factory(DriverFactory factory) = 0;
};

}  // namespace kovfs
