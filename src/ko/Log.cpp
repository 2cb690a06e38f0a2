// Provisional logger: plain lines on standard error.
#include "ko/Log.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_NOUNALIGNED  // its unaligned stores trip the sanitizer
#include <stb/stb_sprintf.h>

namespace ko {

namespace {
std::mutex g_lock;
}

int vlog(const char* category, int level, const char* format, va_list args) {
    static char text[65536];
    std::lock_guard<std::mutex> guard(g_lock);
    stbsp_vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "%d %s: %s\n", level, category ? category : "<NULL>", text);
    return 0;
}

int log(const char* category, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog(category, level, format, args);
    va_end(args);
    return 0;
}

ko::string format(const char* fmt, ...) {
    char buf[8192];
    va_list args;
    va_start(args, fmt);
    stbsp_vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return ko::string(buf);
}

int formatTo(char* buffer, std::uint64_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = stbsp_vsnprintf(buffer, static_cast<int>(size), fmt, args);
    va_end(args);
    return n;
}

}  // namespace ko
