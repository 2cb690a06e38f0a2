#pragma once
// The process-wide logger and the core's printf-style formatting helpers.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "ko/Allocator.h"

namespace ko {

enum LogLevel : int {
    LOG_ALERT = 2,
    LOG_ERROR = 8,
    LOG_WARNING = 16,
    LOG_ERROR_ONCE = 32,
    LOG_INFO = 64,
    LOG_DEBUG = 128,
    LOG_TRACE = 256,
};

// Formats and writes one log line on the calling thread; returns 0.
int log(const char* category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vlog(const char* category, int level, const char* format, va_list args);

// printf-style formatting into a new string (cut at 8191 bytes).
ko::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style formatting into a caller's buffer; returns the full length.
int formatTo(char* buffer, std::uint64_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace ko
