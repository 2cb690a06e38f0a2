/*
 * Scope-bound helpers and small file utilities for tests. TempDir creates a unique directory under
 * the system temp path and removes the whole tree when destroyed. LogCapture appends each
 * formatted log line to a string until its sink is removed. EnvOverride puts an environment
 * variable back as it found it. The file helpers read and write whole files in binary mode and
 * show failure only through empty or zero results.
 */
#include "kovfs/support/TempDir.h"

#include "ko/Log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kovfs_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovfs-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the buffer must
    // be writable and m_path takes the name left in it.
    char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    m_path = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore write permission on anything a test locked down.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Each directory found gets the owner's read, write and search bits added, so remove_all
        // can list and delete its contents. Errors go into ec and end the loop rather than
        // throwing from a destructor.
        if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                              std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

LogCapture::LogCapture() {
    m_sink = ko::Logger::addSink(ko::LOG_LINE_LEVEL | ko::LOG_LINE_CATEGORY, {ko::LogFilter{}},
                                 [this](const char* line, std::uint64_t length) { m_text.append(line, length); });
}

// The sink's callback refers to this object, so text() removes the sink before the object is gone.
// text() does nothing more when it has already run.
LogCapture::~LogCapture() { text(); }

const std::string& LogCapture::text() {
    if (m_sink >= 0) {
        ko::Logger::removeSink(m_sink);
        m_sink = -1;
    }
    return m_text;
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint64_t file_size_of(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    // A missing or unreadable file gives 0, the same as an empty one.
    return ec ? 0 : n;
}

EnvOverride::EnvOverride(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    // Whether the variable existed is kept apart from its value, so the destructor can tell an
    // unset variable from an empty one.
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

EnvOverride::~EnvOverride() {
    if (m_had)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

}  // namespace kovfs_test
