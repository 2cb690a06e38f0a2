#pragma once
// Test helpers for the mount manager: a scratch tree of source directories,
// a manager of the test's own, and short forms of its calls.

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kovfs/Manager.h"
#include "kovfs/support/TempDir.h"

namespace kovfs_test {

// True when the captured log holds "LEVEL    VIDADIDADURU: text" (the level
// name padded as the log line pads it).
bool logged(LogCapture& log, const char* level, const std::string& text);

// The content of a virtual file, or "<none>" when it cannot be read.
std::string read_text(kovfs::Manager& manager, const char* path);

// Mount points and source paths, in mount-list order.
std::vector<std::pair<std::string, std::string>> mounts_of(kovfs::Manager& manager);

// walk() as a set of (name, type).
std::set<std::pair<std::string, int>> walked(kovfs::Manager& manager, const char* dir);

class ManagerTest : public ::testing::Test {
protected:
    // A file below the scratch directory, with its parent directories.
    void put(const std::string& rel, const std::string& content);
    std::string path(const std::string& rel) const { return dir / rel; }

    TempDir dir;
    kovfs::Manager manager;
};

}  // namespace kovfs_test
