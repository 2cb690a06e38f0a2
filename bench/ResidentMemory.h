#pragma once
// The resident memory of this process, from /proc/self/status, in bytes:
// now ("VmRSS") and at its peak ("VmHWM") since the last resetPeak().

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// The value of the status line "field:" (given in kB) in bytes; 0 when the
// line is missing.
inline std::uint64_t statusBytes(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    const std::size_t n = std::strlen(field);
    char line[256];
    std::uint64_t kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::strtoull(line + n + 1, nullptr, 10);
    }
    std::fclose(f);
    return kb * 1024;
}

inline std::uint64_t residentBytes() { return statusBytes("VmRSS"); }
inline std::uint64_t peakResidentBytes() { return statusBytes("VmHWM"); }

// The peak starts again from the resident memory now; false when it cannot.
inline bool resetPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

}  // namespace bench
