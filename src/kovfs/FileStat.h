#pragma once
// What the file system reports about one entry.

#include <cstdint>

namespace kovfs {

// Entry kinds, shared by stat records, driver callbacks and listings.
enum EntryType : std::int32_t {
    ENTRY_NONE = 0,
    ENTRY_FILE = 1,
    ENTRY_DIRECTORY = 2,
};

struct FileStat {
    std::uint64_t size = 0;  // 0 for directories
    std::int64_t mtime = 0;  // seconds since the epoch
    std::int32_t type = ENTRY_NONE;
};

}  // namespace kovfs
