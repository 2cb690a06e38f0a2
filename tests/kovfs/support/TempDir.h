#pragma once
// Test helpers: a scratch directory removed at the end, stderr capture for
// log lines, and small file utilities.

#include <cstdint>
#include <string>

namespace kovfs_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Collects the log lines written while it lives, each as
// "LEVEL CATEGORY: text" (see ko::formatLogLine).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // Stops capturing (once) and returns everything captured.
    const std::string& text();

private:
    int m_sink = -1;
    std::string m_text;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
std::uint64_t file_size_of(const std::string& path);

// Restores an environment variable when it goes out of scope.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value);  // null value unsets
    ~EnvOverride();

private:
    std::string m_name;
    bool m_had;
    std::string m_old;
};

}  // namespace kovfs_test
