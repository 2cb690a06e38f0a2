#pragma once
// The mount manager: the read-only virtual file system of the file library.
//
// Sources (directories, zip and KOCZ archives) are mounted under virtual
// paths beginning with '/'. Beside the list of mounted drivers the manager
// keeps an index from every virtual file path to the drivers that provide it
// (the first one serves reads) and a map of every virtual directory, so that
// lookups, reads and listings never ask a driver whether it has a path.
//
// One recursive lock guards everything, for the whole of each public
// operation, callbacks included: callbacks may read through the manager on
// the same thread but must not mount, unmount or remount.

#include <cstdint>
#include <deque>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "ko/Allocator.h"
#include "ko/CriticalSection.h"
#include "kovfs/IVFSandbox.h"
#include "kovfs/drivers/IDriver.h"

namespace kovfs {

// One driver that provides a path, and the path's entry index within it.
struct Provider {
    std::uint64_t index;
    IDriver* driver;  // not owning: the driver is in the manager's mount list
};

class Manager final : public IVFSandbox {
public:
    // Slots of provider lists made up front.
    static constexpr std::uint64_t kInitialSlots = 4096;

    // Registers the built-in factories: directory, zip, KOCZ.
    Manager();
    // Releases every driver; a driver that still has open files ends when
    // the last of them is closed, since those files refer to it.
    ~Manager() override;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // ---- Mounting ----

    // Mounts source at mount_point (which must begin with '/'). With append
    // false the new mount's files win over older mounts of the same paths,
    // with append true the older ones keep winning. Mounting a source again at
    // the same point only counts the mount and answers the first id. Answers
    // the mount id, or kInvalidMountId. A factory's exception (a malformed
    // ".metadata.json") leaves the call with nothing mounted.
    std::uint64_t mount(const char* source, const char* mount_point, bool append, const char* tag,
                        bool quiet) override;
    // True when at least one driver was taken out and released and none had
    // to be kept for its open files. A driver kept for its open files leaves
    // the index at once and ends when the last of them is closed.
    bool unmount(std::uint64_t id) override;
    bool unmount_by_tag(const char* tag) override;
    // The drivers whose source path (the path they read) is source.
    bool unmount_by_source(const char* source) override;
    // Offers every mounted source path to fn; a non-empty answer replaces the
    // driver by what the factories make of it (at the same place in the mount
    // list), then the file index is rebuilt in mount-list order. fn must
    // answer "" for sources that need no change, new ones included.
    void remount(RemountFn fn, void* user) override;

    // ---- Lookups and listing ----

    bool stat(const char* path, FileStat* out) override;
    bool exists(const char* path) override;
    // Read-only: write true is refused. The caller closes the file.
    IFile* open(const char* path, bool write, bool quiet) override;
    BufferPtr<> read_file(const char* path, bool quiet) override;
    bool open_write(const char* path, std::uint32_t flags, void* reserved, bool quiet) override;
    // fn receives the content of the path from every mount that provides it,
    // in provider order.
    void read_all(const char* path, ReadAllFn fn, bool quiet) override;
    bool sources_of(const char* path, SourceFn fn, void* user) override;
    // Every file (type 1, lower-cased name) and directory (type 2, name in the
    // case first indexed) directly inside a virtual directory. An empty dir
    // throws std::out_of_range.
    void walk(const char* dir, WalkFn fn, void* user) override;
    // Source paths mounted exactly at mount_point (normalised, lower-case,
    // ending with '/').
    ko::vector<ko::string> sources_at(const char* mount_point) override;
    void for_each_mount(MountFn fn, void* user) override;
    // A dir beginning with '/' is listed from the index; any other dir is a
    // real directory ("" the current one), listed on disk.
    ko::vector<ko::string> list_names(const char* dir, ListFilter filter, bool names_only) override;
    ko::vector<ListEntry> list(const char* dir, ListFilter filter, bool names_only) override;
    void release_cached_data() override;

    void add_driver_factory(DriverFactory factory, bool append) override;
    void remove_driver_factory(DriverFactory factory) override;

    // ---- Inspection ----

    std::uint64_t slot_count();
    std::uint64_t free_slot_count();
    // Drivers taken out of service while files of theirs were open.
    std::uint64_t pending_count();

private:
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return absl::Hash<std::string_view>{}(s); }
    };
    struct PathEq {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };
    template <class V>
    using PathMap = absl::flat_hash_map<ko::string, V, PathHash, PathEq, ko::allocator<std::pair<const ko::string, V>>>;
    using ProviderList = ko::vector<Provider>;

    struct MadeDrivers;
    struct IndexVisit;

    void setup();
    MadeDrivers make_drivers(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                             const char* tag);
    static void index_entry(void* user, std::uint64_t index, const char* lower_path, const char* vfs_path,
                            std::int32_t type);
    static void unindex_entry(void* user, std::uint64_t index, const char* lower_path, const char* vfs_path,
                              std::int32_t type);
    void index_driver(IDriver& driver, bool append);
    void unindex_driver(IDriver& driver);
    void index_directories(std::string_view vfs_path, bool is_file);
    std::uint64_t take_slot();
    void grow_slots();
    void reset_slots();
    void rebuild_index();
    template <class Pred>
    bool unmount_if(const char* reason, Pred accept);
    // Takes the driver at position i out of the mount list.
    DriverPtr take_mount(std::size_t i);
    // Ends a pending driver whose last file has been closed (owner: the
    // manager, or null once the manager has ended before the files).
    static void last_file_closed(void* owner, IDriver* driver) noexcept;
    void clear();

    // The first provider of an indexed file, or null.
    const Provider* find_file(std::string_view key);

    ko::vector<DriverFactory> m_factories;
    ko::CriticalSection m_lock;
    ko::vector<DriverPtr> m_mounts;
    ko::vector<DriverPtr> m_pending;
    // The drivers of mount calls without append that made more than one:
    // the index serves the last made of such a call first.
    ko::vector<const IDriver*> m_grouped;
    PathMap<std::uint64_t> m_file_index;  // lower-case file path -> slot
    ko::vector<ProviderList> m_slot_lists;
    std::deque<std::uint64_t, ko::allocator<std::uint64_t>> m_free_slots;
    PathMap<ko::string> m_dir_index;  // lower-case directory path -> the path as first indexed
};

// The process-wide manager, made at library load and destroyed at unload.
Manager& manager();

// Mount points are normalised, lower-cased and end with '/'; "" when the
// argument does not begin with '/' (logged unless quiet).
ko::string normalize_mount_point(const char* mount_point, bool quiet);
// Sources are normalised with their letter case kept (a real path of another
// case is another path); "" stands for the real-path root, and one trailing
// '/' goes, except from "/" itself.
ko::string normalize_source(const char* source);

}  // namespace kovfs
