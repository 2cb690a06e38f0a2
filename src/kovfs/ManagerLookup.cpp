// The read side of the mount manager: finding, reading, describing and
// listing virtual paths through the index. Drivers are called only to open or
// describe an entry the index names, or to drop cached data.

#include <functional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ko/Log.h"
#include "ko/Path.h"
#include "ko/String.h"
#include "kovfs/FileCloser.h"
#include "kovfs/IFile.h"
#include "kovfs/Manager.h"
#include "kovfs/PathJoin.h"
#include "kovfs/RealPathFS.h"
#include "kovfs/drivers/FSDriver.h"

namespace kovfs {

namespace {

// A null path is read as the empty path, and the key is normalised and lower-cased before any lock
// is taken, so the work runs outside the lock.
constexpr const char* kCategory = "VIDADIDADURU";

// The lookup key of a path: normalised and lower-cased.
struct Key : ko::StackStringBuf<256> {
    explicit Key(const char* path) { ko::normalizePath(path ? path : "", true, *this); }
};

void log_cant_open(const Key& key) { ko::log(kCategory, ko::LOG_ERROR, "Can't open file: %s.", key.c_str()); }

// Shows a file's whole content to the open observer, when one is installed.
void notify_observer(const char* key, IFile& file, const char* source) {
    BufferPtr<> buffer = file.get_buffer();
    if (IOpenObserver* observer = open_observer()) observer->on_buffer(key, buffer.get(), source);
}

// Collects listed entries into `out` through the caller's filter.
template <class Result>
struct ListVisit {
    Result& out;
    const ListFilter& filter;
    bool names_only;

    // Called once per listed entry by walk or scan_dir: an entry the filter rejects is dropped,
    // otherwise it is stored as the bare name or as dir joined with the name, with its type kept
    // only when Result is a ListEntry vector.
    static void visit(void* user, const char* dir, const char* name, std::int32_t type) {
        auto& self = *static_cast<ListVisit*>(user);
        if (self.filter && !self.filter(name, type)) return;
        ko::string entry = self.names_only ? ko::string(name) : join_path(dir, name);
        if constexpr (std::is_same_v<Result, ko::vector<ListEntry>>)
            self.out.push_back(ListEntry{std::move(entry), type});
        else
            self.out.push_back(std::move(entry));
    }
};

}  // namespace

const Provider* Manager::find_file(std::string_view key) {
    const auto found = m_file_index.find(key);
    if (found == m_file_index.end()) return nullptr;
    // front() relies on every indexed slot holding at least one provider; the first one is the
    // provider that serves reads.
    return &m_slot_lists[found->second].front();
}

bool Manager::stat(const char* path, FileStat* out) {
    FileStat unused;
    // A null out is pointed at a local so the rest needs no checks, and out is reset first so a
    // miss leaves it zeroed with ENTRY_NONE.
    if (!out) out = &unused;
    *out = FileStat{0, 0, ENTRY_NONE};
    const Key key(path);
    ko::CriticalSectionGuard guard(m_lock);
    // Files are checked before directories, so a path in both indexes reports the file, described
    // only by its first provider.
    if (const Provider* first = find_file(key.view())) {
        first->driver->stat(first->index, out);
        return true;
    }
    if (m_dir_index.find(key.view()) != m_dir_index.end()) {
        // The directory index keeps no size or other data, so only the type is set and the other
        // fields stay zero.
        out->type = ENTRY_DIRECTORY;
        return true;
    }
    return false;
}

bool Manager::exists(const char* path) {
    const Key key(path);
    ko::CriticalSectionGuard guard(m_lock);
    return m_file_index.find(key.view()) != m_file_index.end() || m_dir_index.find(key.view()) != m_dir_index.end();
}

IFile* Manager::open(const char* path, bool write, bool quiet) {
    if (write) {
        if (!quiet)
            ko::log(kCategory, ko::LOG_ERROR, "Can't open file not for writing: %s. VFS supports only open for reading.",
                    path ? path : "(null)");
        return nullptr;
    }
    const Key key(path);
    IFile* file = nullptr;
    // The source path is copied while the lock is held, because the observer is notified only
    // after the guard below is released.
    ko::StackStringBuf<256> source;
    bool skip_observer = false;
    {
        ko::CriticalSectionGuard guard(m_lock);
        const Provider* first = find_file(key.view());
        if (!first) {
            if (!quiet) log_cant_open(key);
            return nullptr;
        }
        // A driver may fail to open an entry the index names; that null is logged after the lock
        // is released, the same as a missing path.
        file = first->driver->open(first->index);
        source.assign(first->driver->source_path());
        skip_observer = first->driver->skip_open_observer();
    }
    if (!file) {
        if (!quiet) log_cant_open(key);
        return nullptr;
    }
    // The observer runs outside the lock and is given the whole content, so every notified open
    // fetches the file's buffer.
    if (!skip_observer) notify_observer(key.c_str(), *file, source.c_str());
    return file;
}

BufferPtr<> Manager::read_file(const char* path, bool quiet) {
    IFile* file = open(path, false, quiet);
    if (!file) return BufferPtr<>();
    // The closer closes the file when this returns, after get_buffer has produced the buffer
    // handed back.
    FileCloser closer(file);
    return file->get_buffer();
}

bool Manager::open_write(const char* path, std::uint32_t, void*, bool quiet) {
    if (!quiet) ko::log(kCategory, ko::LOG_ERROR, "Trying to open %s on ro vfs.", path ? path : "(null)");
    return false;
}

void Manager::read_all(const char* path, ReadAllFn fn, bool quiet) {
    const Key key(path);
    ko::CriticalSectionGuard guard(m_lock);
    const auto found = m_file_index.find(key.view());
    if (found == m_file_index.end()) {
        if (!quiet) log_cant_open(key);
        return;
    }
    // A copy: the callback runs between the opens.
    const ProviderList providers = m_slot_lists[found->second];
    for (const Provider& provider : providers) {
        // A provider whose open fails is logged and skipped, and the remaining providers are still
        // read.
        IFile* file = provider.driver->open(provider.index);
        if (!file) {
            if (!quiet) log_cant_open(key);
            continue;
        }
        BufferPtr<> buffer;
        {
            // Each file is closed before fn runs, so fn sees only its buffer, while the lock stays
            // held for the whole call.
            FileCloser closer(file);
            buffer = file->get_buffer();
            if (!provider.driver->skip_open_observer())
                notify_observer(key.c_str(), *file, provider.driver->source_path());
        }
        fn(buffer);
    }
}

bool Manager::sources_of(const char* path, SourceFn fn, void* user) {
    const Key key(path);
    ko::CriticalSectionGuard guard(m_lock);
    const auto found = m_file_index.find(key.view());
    if (found == m_file_index.end()) return false;
    // An indexed path answers true even when fn is null, in which case nothing is called.
    const ProviderList providers = m_slot_lists[found->second];
    if (fn)
        for (const Provider& provider : providers) fn(provider.driver->source_path(), user);
    return true;
}

void Manager::walk(const char* dir, WalkFn fn, void* user) {
    const Key key(dir);
    // An empty key could not take a trailing '/', so it throws; "/" works, leaving d as "/".
    if (key.empty()) throw std::out_of_range("Call back() on empty string.");
    ko::string d(key.view());
    if (d.back() != '/') d.push_back('/');
    ko::CriticalSectionGuard guard(m_lock);
    // fn is checked only after the key, so an empty dir throws even when fn is null.
    if (!fn) return;

    ko::StackStringBuf<256> name;
    // Files come from the flat index, so every listing scans all indexed paths: with d "/data/",
    // "/data/a.txt" is reported as "a.txt", while "/data/sub/b.txt" is skipped.
    for (const auto& [file, slot] : m_file_index) {
        const std::string_view k = file;
        if (k.size() <= d.size() || k.compare(0, d.size(), d) != 0) continue;
        const std::string_view rest = k.substr(d.size());
        if (rest.find('/') != std::string_view::npos) continue;
        name.assign(rest);
        // fn receives dir as the caller passed it, not the normalised key.
        fn(user, dir, name.c_str(), ENTRY_FILE);
    }

    // Directory keys have no trailing '/', so it is dropped: e "/data" matches "/data/Sub" but not
    // "/database" or "/data/Sub/x", and the name given is "Sub", the last part of the
    // first-indexed spelling; with dir "/", e is empty and every top-level directory matches.
    const std::string_view e = std::string_view(d).substr(0, d.size() - 1);
    const std::size_t n = e.size();
    for (const auto& [lower, cased] : m_dir_index) {
        const std::string_view k = lower;
        if (k.size() <= n || k.compare(0, n, e) != 0 || k[n] != '/') continue;
        if (k.find('/', n + 1) != std::string_view::npos) continue;
        const std::size_t last = cased.rfind('/');
        fn(user, dir, cased.c_str() + (last == ko::string::npos ? 0 : last + 1), ENTRY_DIRECTORY);
    }
}

ko::vector<ko::string> Manager::sources_at(const char* mount_point) {
    struct Find {
        std::string_view wanted;
        ko::vector<ko::string> found;
        static void visit(const char* mp, const char* source_path, void* user) {
            Find& self = *static_cast<Find*>(user);
            // Only exact equality with each driver's stored mount point counts, so mount_point
            // must already be in normalised form.
            if (self.wanted == mp) self.found.emplace_back(source_path);
        }
    } find{mount_point ? mount_point : "", {}};
    // for_each_mount takes the lock itself, so this needs none of its own.
    for_each_mount(&Find::visit, &find);
    return std::move(find.found);
}

void Manager::for_each_mount(MountFn fn, void* user) {
    if (!fn) return;
    ko::CriticalSectionGuard guard(m_lock);
    for (const DriverPtr& driver : m_mounts) fn(driver->mount_point(), driver->source_path(), user);
}

namespace {

// Virtual directories (beginning with '/') come from the index, anything
// else from the disk.
template <class Result>
void list_into(Manager& manager, const char* dir, const ListFilter& filter, bool names_only, Result& out) {
    ListVisit<Result> visit{out, filter, names_only};
    // A null dir is treated as "", which lists the current real directory.
    if (!dir) dir = "";
    if (dir[0] == '/')
        manager.walk(dir, &ListVisit<Result>::visit, &visit);
    else
        scan_dir(dir, &ListVisit<Result>::visit, &visit);
}

}  // namespace

ko::vector<ko::string> Manager::list_names(const char* dir, ListFilter filter, bool names_only) {
    ko::vector<ko::string> out;
    out.reserve(128);
    list_into(*this, dir, filter, names_only, out);
    return out;
}

ko::vector<ListEntry> Manager::list(const char* dir, ListFilter filter, bool names_only) {
    ko::vector<ListEntry> out;
    out.reserve(64);
    list_into(*this, dir, filter, names_only, out);
    return out;
}

void Manager::release_cached_data() {
    ko::CriticalSectionGuard guard(m_lock);
    // Only drivers in the mount list are asked; pending drivers are not.
    for (DriverPtr& driver : m_mounts) driver->release_cached_data();
}

}  // namespace kovfs
