/*
 * Short forms of Manager calls for the tests. Each helper makes one Manager call and turns the
 * result into a plain string, vector or set that a gtest assertion can compare. The mount-list and
 * walk callbacks are captureless lambdas, so the container they fill is passed through the user
 * pointer.
 */
#include "kovfs/support/ManagerFixture.h"

#include <filesystem>

#include "kovfs/IBuffer.h"

namespace kovfs_test {

bool logged(LogCapture& log, const char* level, const std::string& text) {
    std::string name(level);
    // Levels shorter than seven characters are padded with spaces to seven, as the log line pads
    // them: "INFO" gains three spaces, and longer names stay as they are. The trailing newline
    // means the text matches only at the end of a line.
    if (name.size() < 7) name.resize(7, ' ');
    return log.text().find(name + " VIDADIDADURU: " + text + "\n") != std::string::npos;
}

std::string read_text(kovfs::Manager& manager, const char* path) {
    kovfs::BufferPtr<> buffer = manager.read_file(path, true);
    if (!buffer) return "<none>";
    return std::string(reinterpret_cast<const char*>(buffer->data()), static_cast<std::size_t>(buffer->size()));
}

std::vector<std::pair<std::string, std::string>> mounts_of(kovfs::Manager& manager) {
    std::vector<std::pair<std::string, std::string>> out;
    manager.for_each_mount(
        [](const char* mp, const char* source, void* user) {
            // The callback captures nothing, so it casts the user pointer back to the vector
            // passed as &out.
            static_cast<std::vector<std::pair<std::string, std::string>>*>(user)->emplace_back(mp, source);
        },
        &out);
    return out;
}

std::set<std::pair<std::string, int>> walked(kovfs::Manager& manager, const char* dir) {
    std::set<std::pair<std::string, int>> out;
    manager.walk(
        dir,
        [](void* user, const char*, const char* name, std::int32_t type) {
            // The directory argument is ignored. The set orders the pairs and merges duplicates,
            // so a comparison does not depend on walk order.
            static_cast<std::set<std::pair<std::string, int>>*>(user)->emplace(name, type);
        },
        &out);
    return out;
}

void ManagerTest::put(const std::string& rel, const std::string& content) {
    const std::filesystem::path p(dir / rel);
    // Parent directories are made first, so a nested rel such as "a/b/c.txt" works;
    // create_directories does nothing for ones that already exist.
    std::filesystem::create_directories(p.parent_path());
    write_file(p.string(), content);
}

}  // namespace kovfs_test
