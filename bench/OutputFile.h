#pragma once
// A file for a benchmark to save into: created empty under /tmp with a unique
// name that begins with the given prefix, and removed when the object ends.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

class OutputFile {
public:
    explicit OutputFile(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) close(fd);
        m_path = pattern;
    }
    ~OutputFile() { std::remove(m_path.c_str()); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace bench
