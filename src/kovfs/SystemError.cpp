/*
 * Turns an errno value into text and logs it together with a path and a printf-style operation.
 * log_system_error reads errno itself and restores it afterwards; log_system_error_code takes the
 * code from the caller.
 */
#include "kovfs/SystemError.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <stb/stb_sprintf.h>

#include "ko/Log.h"

namespace kovfs {

namespace {

// strerror_r comes in two shapes: XSI (int) and GNU (char*).
[[maybe_unused]] const char* pick(int result, const char* buf) { return result == 0 ? buf : nullptr; }
// Overload resolution on the return type of strerror_r picks the XSI or the GNU reading; a failing
// XSI call gives null.
[[maybe_unused]] const char* pick(const char* result, const char*) { return result; }

void vlog_error(int code, const char* path, const char* operation, va_list args) {
    char text[1024];
    system_error_text(code, text, sizeof text);
    char op[1024];
    stbsp_vsnprintf(op, sizeof op, operation ? operation : "", args);
    ko::log("VIDADIDADURU", ko::LOG_ERROR, "[%s] %s: %s", path ? path : "", op, text);
}

}  // namespace

const char* system_error_text(int code, char* buf, std::size_t size) {
    if (size == 0) return buf;
    // Pre-filled so that a failed or empty strerror_r result leaves "Unknown error". strncpy plus
    // the forced last byte keeps long text truncated and terminated.
    std::strncpy(buf, "Unknown error", size);
    buf[size - 1] = '\0';
    char tmp[1024];
    tmp[0] = '\0';
    const char* text = pick(strerror_r(code, tmp, sizeof tmp), tmp);
    if (text && *text) {
        std::strncpy(buf, text, size);
        buf[size - 1] = '\0';
    }
    return buf;
}

void log_system_error(const char* path, const char* operation, ...) {
    // Captured before formatting and logging, which may change errno, and restored so the caller
    // still sees it.
    const int code = errno;
    va_list args;
    va_start(args, operation);
    vlog_error(code, path, operation, args);
    va_end(args);
    errno = code;
}

void log_system_error_code(int code, const char* path, const char* operation, ...) {
    va_list args;
    va_start(args, operation);
    vlog_error(code, path, operation, args);
    va_end(args);
}

}  // namespace kovfs
