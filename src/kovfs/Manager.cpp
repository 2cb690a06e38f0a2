// The mount manager: construction, mounting, unmounting, remounting and the
// file and directory indexes. Lookups and listing are in ManagerLookup.cpp.

#include "kovfs/Manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "ko/Log.h"
#include "ko/Path.h"
#include "ko/String.h"
#include "kovfs/RealPathFS.h"

namespace kovfs {

namespace {

// The log category used by every message of the manager.
constexpr const char* kCategory = "VIDADIDADURU";
// Room for one factory's error text, terminator included.
constexpr std::size_t kErrorCapacity = 512;

const char* or_empty(const char* s) { return s ? s : ""; }
const char* or_null_text(const char* s) { return s ? s : "null"; }

}  // namespace

// What one factory pass made: the drivers in the order made and the texts
// of the factories that recognised the source but could not use it.
struct Manager::MadeDrivers {
    // Holds the drivers until they move into m_mounts; those still held here end with this object,
    // including when a factory throws partway through.
    boost::container::small_vector<DriverPtr, 4> drivers;
    // Collected only from factories that made no driver but wrote an error text.
    ko::vector<ko::string> errors;
};

// The state handed to index_entry and unindex_entry.
struct Manager::IndexVisit {
    Manager* manager;
    IDriver* driver;
    // Tells index_entry whether to append the driver to an existing provider list or put it in
    // front; unindexing ignores it.
    bool append;
};

ko::string normalize_mount_point(const char* mount_point, bool quiet) {
    ko::string mp;
    // A mount point must be absolute. Otherwise the empty result makes mount fail with
    // kInvalidMountId.
    if (!mount_point || mount_point[0] != '/') {
        if (!quiet) ko::log(kCategory, ko::LOG_ERROR, "Invalid mount point %s.", mount_point ? mount_point : "(null)");
        return mp;
    }
    ko::normalizePath(mount_point, mp, true);
    // Each result ends in '/': "/data" becomes "/data/".
    if (mp.empty() || mp.back() != '/') mp.push_back('/');
    return mp;
}

ko::string normalize_source(const char* source) {
    ko::string src;
    ko::normalizePath(or_empty(source), src, false);
    // A null or empty source means VFS_root_path().
    if (src.empty()) ko::normalizePath(VFS_root_path(), src, false);
    // Drops a trailing '/', except on a lone "/": a normalized "mods/" becomes "mods".
    if (src.size() > 1 && src.back() == '/') src.pop_back();
    return src;
}

// ---- Construction and destruction ----

Manager::Manager() {
    // Slots are indices into m_slot_lists. All start free in ascending order, so the first paths
    // indexed take slots 0, 1, 2 and so on.
    m_slot_lists.resize(kInitialSlots);
    for (std::uint64_t i = 0; i < kInitialSlots; ++i) m_free_slots.push_back(i);
    setup();
}

void Manager::setup() {
    m_factories.reserve(8);
    const DriverFactory* builtin = builtin_driver_factories();
    // Appended one at a time, so the built-in factories are tried in table order, ahead of any
    // appended later.
    for (int i = 0; i < kBuiltinFactoryCount; ++i) add_driver_factory(builtin[i], true);
    m_mounts.reserve(128);
    m_file_index.reserve(2048);
    m_dir_index.reserve(128);
}

Manager::~Manager() {
    clear();
    ko::CriticalSectionGuard guard(m_lock);
    // Every pending driver has files open: it ends with the last of them.
    for (DriverPtr& driver : m_pending) {
        // With a null owner, last_file_closed calls the driver's own release() when its last file
        // closes, without needing the manager.
        driver->open_files().set_owner(nullptr);
        (void)driver.release();
    }
    m_pending.clear();
}

void Manager::clear() {
    ko::CriticalSectionGuard guard(m_lock);
    m_factories.clear();
    // A driver whose files are still open ends with the last of them.
    for (DriverPtr& driver : m_mounts) {
        // hand_over reports open files; such a driver then ends through last_file_closed with a
        // null owner, and the others end as m_mounts is cleared.
        if (driver->open_files().hand_over(driver.get(), &Manager::last_file_closed, nullptr)) (void)driver.release();
    }
    m_mounts.clear();
    m_grouped.clear();
    m_file_index.clear();
    m_dir_index.clear();
    reset_slots();
}

Manager& manager() {
    static Manager instance;
    return instance;
}

namespace {
// Built while the library loads, not on first use.
[[maybe_unused]] Manager& g_load_time_manager = manager();
}  // namespace

// ---- Factories ----

void Manager::add_driver_factory(DriverFactory factory, bool append) {
    if (!factory) return;
    ko::CriticalSectionGuard guard(m_lock);
    // A factory that is already present keeps its place; adding it again does nothing.
    if (std::find(m_factories.begin(), m_factories.end(), factory) != m_factories.end()) return;
    if (append)
        m_factories.push_back(factory);
    else
        m_factories.insert(m_factories.begin(), factory);
}

void Manager::remove_driver_factory(DriverFactory factory) {
    ko::CriticalSectionGuard guard(m_lock);
    m_factories.erase(std::remove(m_factories.begin(), m_factories.end(), factory), m_factories.end());
}

// Runs the factories in order under the caller's lock, and gives each driver made the same id.
Manager::MadeDrivers Manager::make_drivers(std::uint64_t id, const char* source, const char* source_path,
                                           const char* mount_point, const char* tag) {
    MadeDrivers made;
    char error[kErrorCapacity];
    for (DriverFactory factory : m_factories) {
        error[0] = '\0';
        bool exclusive = false;
        // A throwing factory leaves through here; the drivers made so far go with `made`.
        IDriver* driver = factory(id, source, source_path, mount_point, tag, error, kErrorCapacity, &exclusive);
        // Guarantees a terminator even when the factory filled the whole buffer.
        error[kErrorCapacity - 1] = '\0';
        if (driver) {
            made.drivers.emplace_back(driver);
            // An exclusive driver ends the pass, and later factories are not asked.
            if (exclusive) break;
        } else if (error[0] != '\0') {
            made.errors.emplace_back(error);
        }
    }
    return made;
}

// ---- Mounting ----

std::uint64_t Manager::mount(const char* source, const char* mount_point, bool append, const char* tag,
                             bool quiet) {
    static std::atomic<std::uint64_t> s_next_id{0};

    const ko::string mp = normalize_mount_point(mount_point, quiet);
    if (mp.empty()) return kInvalidMountId;
    // The first id is 1. The id is drawn before the duplicate check, so a repeated mount uses one
    // up without returning it.
    const std::uint64_t id = s_next_id.fetch_add(1, std::memory_order_relaxed) + 1;
    const ko::string src = normalize_source(source);
    {
        ko::CriticalSectionGuard guard(m_lock);
        for (const DriverPtr& driver : m_mounts) {
            // A source matches either the driver's source or the path it reads. The existing
            // driver's mount count grows and its id is returned, so each such mount needs its own
            // unmount.
            if ((src == driver->source() || src == driver->source_path()) && mp == driver->mount_point()) {
                driver->add_mount();
                ko::log(kCategory, ko::LOG_WARNING, "Source %s is already mounted to the same mount %s.",
                        driver->source(), or_empty(mount_point));
                return driver->id();
            }
        }

        MadeDrivers made = make_drivers(id, src.c_str(), src.c_str(), mp.c_str(), or_empty(tag));
        if (!made.errors.empty()) {
            ko::log(kCategory, ko::LOG_ERROR, "Drivers errors while mounting %s:", src.c_str());
            for (const ko::string& text : made.errors) ko::log(kCategory, ko::LOG_ERROR, "\t%s", text.c_str());
        }
        if (made.drivers.empty()) {
            // "No suitable driver" is logged only when no factory left an error text and the call
            // is not quiet.
            if (made.errors.empty() && !quiet)
                ko::log(kCategory, ko::LOG_ERROR, "No suitable driver found to mount %s", src.c_str());
            return kInvalidMountId;
        }

        // In the order made: without append each goes in front of the
        // providers indexed before it, so the last made serves the paths the
        // drivers of this call share, while the first made leads the mount
        // list. The rebuild of the index after a remount keeps that order.
        const bool grouped = !append && made.drivers.size() > 1;
        // Reserved before indexing, so that once the index has changed the insertions below need
        // no new storage.
        m_mounts.reserve(m_mounts.size() + made.drivers.size());
        if (grouped) m_grouped.reserve(m_grouped.size() + made.drivers.size());
        try {
            for (DriverPtr& driver : made.drivers) index_driver(*driver, append);
        } catch (...) {
            // Removes only the providers of these drivers, so drivers not yet indexed cost
            // nothing; directory index entries already added stay.
            for (DriverPtr& driver : made.drivers) unindex_driver(*driver);
            throw;
        }

        auto at = append ? m_mounts.end() : m_mounts.begin();
        for (DriverPtr& driver : made.drivers) {
            if (grouped) m_grouped.push_back(driver.get());
            // Example: with m_mounts [X] and made [A, B], no append gives [A, B, X] and append
            // gives [X, A, B].
            at = m_mounts.insert(at, std::move(driver)) + 1;
        }
    }
    ko::log(kCategory, ko::LOG_DEBUG, "Mounted: %s into: %s with tag: %s", or_null_text(source),
            or_null_text(mount_point), or_null_text(tag));
    return id;
}

// ---- Unmounting ----

template <class Pred>
bool Manager::unmount_if(const char* reason, Pred accept) {
    // accepted: some driver matched. released: at least one driver ended now. kept: at least one
    // waits in m_pending for its files.
    bool accepted = false;
    bool released = false;
    bool kept = false;
    for (std::size_t i = 0; i < m_mounts.size();) {
        IDriver& driver = *m_mounts[i];
        if (!accept(driver)) {
            ++i;
            continue;
        }
        accepted = true;
        // Every mount of the same source counts; while the count stays above zero, the driver
        // stays mounted and indexed.
        const std::int64_t count = driver.drop_mount();
        if (count > 0) {
            ko::log(kCategory, ko::LOG_WARNING, "Driver %s:%s(%s) mount count: %lld.", driver.type_name(),
                    driver.source_path(), driver.tag(), static_cast<long long>(count));
            ++i;
            continue;
        }
        unindex_driver(driver);
        DriverPtr out = take_mount(i);
        // Room is made before hand_over, so the push_back after a hand-over cannot fail.
        m_pending.reserve(m_pending.size() + 1);
        // Handed over to its open files, the driver ends with the last of them.
        if (out->open_files().hand_over(out.get(), &Manager::last_file_closed, this)) {
            ko::log(kCategory, ko::LOG_ERROR, "Can't unmount driver %s:%s(%s). Reason: as it has files opened",
                    out->type_name(), out->source_path(), out->tag());
            m_pending.push_back(std::move(out));
            kept = true;
        } else {
            ko::log(kCategory, ko::LOG_DEBUG, "Unmounted source: %s, tag: %s, driver: %s.", out->source_path(),
                    out->tag(), out->type_name());
            out.reset();
            released = true;
        }
    }
    if (!accepted && reason) ko::log(kCategory, ko::LOG_ERROR, "Can't unmount drivers. Reason: %s", reason);
    // True only when something ended now and nothing was left waiting. Example: the first unmount
    // of a driver mounted twice answers false.
    return released && !kept;
}

void Manager::last_file_closed(void* owner, IDriver* driver) noexcept {
    // Null owner: the driver was handed over with no manager holding it, so its last reference is
    // dropped here.
    if (!owner) {
        driver->release();
        return;
    }
    Manager& self = *static_cast<Manager*>(owner);
    ko::CriticalSectionGuard guard(self.m_lock);
    const auto found = std::find_if(self.m_pending.begin(), self.m_pending.end(),
                                    [driver](const DriverPtr& d) { return d.get() == driver; });
    // A driver that is not in m_pending is left alone.
    if (found == self.m_pending.end()) return;
    ko::log(kCategory, ko::LOG_DEBUG, "Unmounted source: %s, tag: %s, driver: %s.", driver->source_path(),
            driver->tag(), driver->type_name());
    self.m_pending.erase(found);
}

DriverPtr Manager::take_mount(std::size_t i) {
    DriverPtr out = std::move(m_mounts[i]);
    m_mounts.erase(m_mounts.begin() + static_cast<std::ptrdiff_t>(i));
    // Also drops the driver from m_grouped, so rebuild_index no longer treats it as part of a
    // group.
    m_grouped.erase(std::remove(m_grouped.begin(), m_grouped.end(), out.get()), m_grouped.end());
    return out;
}

bool Manager::unmount(std::uint64_t id) {
    // Built before the lock is taken, and logged only when no driver has this id.
    const ko::string reason = ko::format("Can't found drivers with given id == %zu", static_cast<std::size_t>(id));
    ko::CriticalSectionGuard guard(m_lock);
    return unmount_if(reason.c_str(), [id](const IDriver& d) { return d.id() == id; });
}

bool Manager::unmount_by_tag(const char* tag) {
    // A null tag matches the drivers whose tag is empty.
    const std::string_view wanted = or_empty(tag);
    ko::CriticalSectionGuard guard(m_lock);
    return unmount_if(nullptr, [wanted](const IDriver& d) { return wanted == d.tag(); });
}

bool Manager::unmount_by_source(const char* source) {
    const ko::string src = normalize_source(source);
    ko::CriticalSectionGuard guard(m_lock);
    // The path a driver reads (an archive's extension added), not the source
    // as mounted: the archive beside a directory of the same name stays.
    return unmount_if(nullptr, [&src](const IDriver& d) { return src == d.source_path(); });
}

// ---- Remounting ----

void Manager::remount(RemountFn fn, void* user) {
    if (!fn) return;
    ko::CriticalSectionGuard guard(m_lock);
    try {
        for (std::size_t i = 0; i < m_mounts.size();) {
            IDriver& old = *m_mounts[i];
            // An empty answer keeps the driver, and the loop moves on.
            const ko::string replacement = fn(old.source_path(), user);
            if (replacement.empty()) {
                ++i;
                continue;
            }
            // A driver with open files stays as it is, and its readers are not affected.
            if (old.has_open_files()) {
                ko::log(kCategory, ko::LOG_ERROR, "Can't unmount driver %s:%s(%s). Reason: as it has files opened.",
                        old.type_name(), old.source_path(), old.tag());
                ++i;
                continue;
            }
            const ko::string src = normalize_source(replacement.c_str());
            // The replacements keep the old id, mount point and tag, so unmounting by id or tag
            // still finds them. If no factory accepts the new source, the old driver is removed
            // all the same.
            MadeDrivers made = make_drivers(old.id(), src.c_str(), src.c_str(), old.mount_point(), old.tag());
            if (!made.errors.empty()) {
                ko::log(kCategory, ko::LOG_ERROR, "Driver errors while remounting %s:", old.source_path());
                for (const ko::string& text : made.errors) ko::log(kCategory, ko::LOG_ERROR, "\t%s", text.c_str());
            }
            ko::log(kCategory, ko::LOG_DEBUG, "Unmounted source: %s, tag: %s, driver: %s.", old.source_path(),
                    old.tag(), old.type_name());
            if (!made.drivers.empty())
                ko::log(kCategory, ko::LOG_DEBUG, "Mounted: %s into: %s with tag: %s", replacement.c_str(),
                        old.mount_point(), old.tag());

            // The old driver leaves the index now, so that callbacks reading
            // through the manager during the walk never reach it.
            unindex_driver(old);
            DriverPtr out = take_mount(i);
            // Each replacement is inserted at i, so made [A, B] ends as [B, A]. The loop then
            // resumes at i, so fn is asked about them as well.
            for (DriverPtr& driver : made.drivers)
                m_mounts.insert(m_mounts.begin() + static_cast<std::ptrdiff_t>(i), std::move(driver));
            out.reset();
        }
    } catch (...) {
        // Drivers were removed and added without indexing, so the index is rebuilt from m_mounts
        // even when a throw interrupts the walk.
        rebuild_index();
        throw;
    }
    rebuild_index();
}

void Manager::rebuild_index() {
    // Only the file index and the slots are reset; m_dir_index keeps its entries.
    m_file_index.clear();
    reset_slots();
    // In mount-list order with append semantics, except that the drivers of
    // one mount call without append (adjacent in the list, first made first)
    // are indexed last made first, as that mount indexed them.
    const auto grouped = [this](const IDriver* d) {
        return std::find(m_grouped.begin(), m_grouped.end(), d) != m_grouped.end();
    };
    for (std::size_t i = 0; i < m_mounts.size();) {
        std::size_t end = i + 1;
        if (grouped(m_mounts[i].get())) {
            // A run holds only adjacent grouped drivers that share one id. Example: [A, B, X],
            // with A and B from one call, indexes B, then A, then X, each appended, so B leads
            // their shared paths as it did when mounted.
            while (end < m_mounts.size() && m_mounts[end]->id() == m_mounts[i]->id() && grouped(m_mounts[end].get()))
                ++end;
        }
        for (std::size_t j = end; j-- > i;) index_driver(*m_mounts[j], true);
        i = end;
    }
}

// ---- Indexes ----

void Manager::index_driver(IDriver& driver, bool append) {
    // visit lives on this stack frame, and for_each_entry passes it to index_entry for each entry
    // of the driver.
    IndexVisit visit{this, &driver, append};
    driver.for_each_entry(&Manager::index_entry, &visit);
}

void Manager::unindex_driver(IDriver& driver) {
    IndexVisit visit{this, &driver, false};
    driver.for_each_entry(&Manager::unindex_entry, &visit);
}

// Every parent directory of a path (the path itself too, unless it names a
// file) goes into the directory index under its lower-case form.
void Manager::index_directories(std::string_view vfs_path, bool is_file) {
    ko::StackStringBuf<256> prefix;
    ko::StackStringBuf<256> lower;
    // The index holds every prefix of each of its keys, so a directory found
    // there has its parents indexed already: siblings cost one probe.
    const std::size_t trim = vfs_path.find_last_not_of('/');
    // Trailing slashes are trimmed, and a path made only of slashes indexes nothing.
    if (trim == std::string_view::npos) return;
    std::string_view dir = vfs_path.substr(0, trim + 1);
    if (is_file) {
        const std::size_t slash = dir.rfind('/');
        // For a file, the directory is everything before the last '/'; a bare name has no
        // directory.
        dir = slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash);
    }
    // The shortcut applies only to an absolute path without "//", because only such a path has the
    // same form as the keys the loop builds, which skips empty pieces.
    if (!dir.empty() && dir.front() == '/' && dir.find("//") == std::string_view::npos) {
        ko::toLowerUtf8(dir, lower);
        if (m_dir_index.find(lower.view()) != m_dir_index.end()) return;
    }

    std::size_t pos = 0;
    while (pos < vfs_path.size()) {
        if (vfs_path[pos] == '/') {
            ++pos;
            continue;
        }
        std::size_t end = vfs_path.find('/', pos);
        if (end == std::string_view::npos) end = vfs_path.size();
        const std::string_view piece = vfs_path.substr(pos, end - pos);
        pos = end;
        // A file's own name is not a directory.
        if (is_file && vfs_path.find_first_not_of('/', pos) == std::string_view::npos) break;
        prefix.push_back('/');
        prefix.append(piece);
        ko::toLowerUtf8(prefix.view(), lower);
        // The first spelling seen for a lower-case path is kept; later spellings in other cases do
        // not replace it.
        if (m_dir_index.find(lower.view()) == m_dir_index.end())
            m_dir_index.emplace(ko::string(lower.view()), ko::string(prefix.view()));
    }
}

void Manager::index_entry(void* user, std::uint64_t index, const char* lower_path, const char* vfs_path,
                          std::int32_t type) {
    IndexVisit& visit = *static_cast<IndexVisit*>(user);
    Manager& self = *visit.manager;
    // Directories are indexed for every entry type, but only files go into the file index.
    self.index_directories(or_empty(vfs_path), type == ENTRY_FILE);
    if (type != ENTRY_FILE) return;

    const Provider provider{index, visit.driver};
    const std::string_view key = or_empty(lower_path);
    const auto found = self.m_file_index.find(key);
    if (found == self.m_file_index.end()) {
        // A new path takes a free slot, whose list then holds just this provider.
        const std::uint64_t slot = self.take_slot();
        self.m_slot_lists[slot].assign(1, provider);
        try {
            self.m_file_index.emplace(ko::string(key), slot);
        } catch (...) {
            // If the key cannot be stored, the slot is emptied and goes back to the front of the
            // free list, where it was taken from.
            ProviderList().swap(self.m_slot_lists[slot]);
            self.m_free_slots.push_front(slot);
            throw;
        }
        return;
    }
    ProviderList& list = self.m_slot_lists[found->second];
    // Without append the new provider goes first, so it serves the path ahead of the providers
    // indexed before it.
    if (visit.append)
        list.push_back(provider);
    else
        list.insert(list.begin(), provider);
}

void Manager::unindex_entry(void* user, std::uint64_t, const char* lower_path, const char*, std::int32_t type) {
    if (type != ENTRY_FILE) return;
    IndexVisit& visit = *static_cast<IndexVisit*>(user);
    Manager& self = *visit.manager;
    const auto found = self.m_file_index.find(std::string_view(or_empty(lower_path)));
    if (found == self.m_file_index.end()) return;
    const std::uint64_t slot = found->second;
    ProviderList& list = self.m_slot_lists[slot];
    // Removes each provider of this driver from the path's list, whatever entry index it carries.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&visit](const Provider& p) { return p.driver == visit.driver; }),
               list.end());
    if (!list.empty()) return;
    // Swapping with an empty list frees its storage before the slot returns to the free list and
    // the path leaves the index.
    ProviderList().swap(list);
    self.m_free_slots.push_back(slot);
    self.m_file_index.erase(found);
}

std::uint64_t Manager::take_slot() {
    // Free slots are taken from the front of the list.
    if (m_free_slots.empty()) grow_slots();
    const std::uint64_t slot = m_free_slots.front();
    m_free_slots.pop_front();
    return slot;
}

// n slots become n + 1.8 n (in single precision, truncated).
void Manager::grow_slots() {
    const std::uint64_t n = m_slot_lists.size();
    const float f = static_cast<float>(n);
    // Example: 10 slots become 28 and 1 becomes 2; with 0 slots the result is 0, and the check
    // below makes it 1.
    std::uint64_t grown = static_cast<std::uint64_t>(f + 1.8f * f);
    if (grown <= n) grown = n + 1;
    m_slot_lists.resize(grown);
    for (std::uint64_t i = n; i < grown; ++i) m_free_slots.push_back(i);
}

void Manager::reset_slots() {
    m_free_slots.clear();
    for (std::uint64_t i = 0; i < m_slot_lists.size(); ++i) {
        // Each list gives up its storage, but the number of slots stays as it has grown.
        ProviderList().swap(m_slot_lists[i]);
        m_free_slots.push_back(i);
    }
}

// ---- Inspection ----

std::uint64_t Manager::slot_count() {
    ko::CriticalSectionGuard guard(m_lock);
    return m_slot_lists.size();
}

std::uint64_t Manager::free_slot_count() {
    ko::CriticalSectionGuard guard(m_lock);
    return m_free_slots.size();
}

std::uint64_t Manager::pending_count() {
    ko::CriticalSectionGuard guard(m_lock);
    return m_pending.size();
}

}  // namespace kovfs
