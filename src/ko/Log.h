#pragma once
// The process-wide logger and the core's printf-style formatting helpers.
//
// ko::log formats a message, stamps it into a record (time, level, thread,
// category, text), hands the record to the registered sinks and writes it as
// one line to the debugger output and to standard error, all on the calling
// thread. A line reads
//   2024-05-06 07:08:09.010 INFO    VIDADIDADURU (main): text
// Categories in use: "VIDADIDADURU" (core, file system), "VFS", "PYKOV" (the
// script's messages) and "LOG" (the logger's own notices).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "ko/String.h"

namespace ko {

// Log levels: bit flags, a record has exactly one.
enum LogLevel : int {
    LOG_ALERT = 2,
    LOG_ERROR = 8,
    LOG_WARNING = 16,
    LOG_ERROR_ONCE = 32,
    LOG_INFO = 64,
    LOG_DEBUG = 128,
    LOG_TRACE = 256,
};

// Parts of a formatted line (formatLogLine) and sink options.
enum LogLineFlags : unsigned {
    LOG_LINE_DATE = 1,            // calendar date and time (UTC; local time with LOG_LINE_SECONDS)
    LOG_LINE_LEVEL = 2,           // the level name
    LOG_LINE_CATEGORY = 4,        // the category
    LOG_LINE_THREAD = 8,          // "(thread name)"
    LOG_LINE_SECONDS = 128,       // alone: seconds on the core clock, "%09.3f"
    LOG_LINE_SKIP_REPEATS = 256,  // sinks only: repeated texts are counted, not written
    LOG_LINE_STANDARD = 15,       // what the console gets
};

// Longest message text; a line buffer holds this many bytes and a NUL.
constexpr std::size_t kLogTextMax = 65535;
constexpr std::size_t kLogLineSize = 65536;

// "ALERT  ", "ERROR  ", "WARNING", "ERROR_ONCE", "INFO   ", "DEBUG  ",
// "TRACE  ", else "UNKNOWN" (looked up on the level's low 15 bits).
const char* logLevelName(int level) noexcept;
// Console text attribute of a level (5, 12, 14, 13, 15, 7, 2; else 15).
int logLevelAttribute(int level) noexcept;

// One message as the logger stamps it. The text buffer is supplied by the
// owner of the record.
struct LogRecord {
    enum Kind : int { Pooled = 0, Allocated = 1 };

    LogRecord(char* textBuffer, std::size_t textBufferBytes) noexcept : text(textBuffer, textBufferBytes) {}
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    LogRecord* next = nullptr;
    int kind = Allocated;
    double time = 0.0;  // seconds on the core clock (getTime)
    std::uint32_t level = 0;
    std::uint32_t dropped = 0;
    std::uint64_t threadNameLength = 0;
    char threadName[65] = {};
    std::uint64_t categoryLength = 0;
    char category[65] = {};
    StackString text;
};

// Builds one line from a record into line (kLogLineSize bytes) and returns its
// length. Every part is clipped to the room left; the line always ends with a
// newline and a NUL.
std::uint64_t formatLogLine(char* line, unsigned flags, const LogRecord& record);
// The same into a buffer of capacity bytes. A buffer of 1 byte gets only the
// NUL, one of 0 bytes nothing; both answer 0.
std::uint64_t formatLogLine(char* line, std::size_t capacity, unsigned flags, const LogRecord& record);

// Writes a finished line to the debugger output and to standard error, in the
// level's colour when standard error is a terminal.
void writeConsole(int level, const char* line);

// Shown for records of the alert mask; returns true when later alerts should
// be silenced. The default shows nothing (no message boxes on this platform,
// and a worker must never block on one) and returns false.
using AlertCallback = bool (*)(const char* text, const char* caption);
bool showAlertBox(const char* text, const char* caption);

// One entry of a sink's filter. A record passes when its level has a bit of
// levelMask and the category and thread name match (an empty pattern matches
// anything; a prefix length above 0 compares only that many leading bytes).
struct LogFilter {
    int levelMask = -1;
    ko::string category;
    std::size_t categoryPrefix = 0;
    ko::string threadName;
    std::size_t threadPrefix = 0;
};

// Receives formatted lines (without the NUL). Runs under the logger lock: it
// must not log (such messages are dropped) and should not block for long.
using LogSinkOutput = std::function<void(const char* line, std::uint64_t length)>;

class Logger {
public:
    // Stamps an already formatted text (null is written as "<NULL>") and
    // writes it; texts longer than kLogTextMax are cut.
    static void dispatch(const char* category, int level, const char* text);

    // Sinks see records in registration order; a record reaches a sink when
    // one of its filter entries accepts it. Returns an id for removeSink.
    static int addSink(unsigned flags, ko::vector<LogFilter> filter, LogSinkOutput output);
    static void removeSink(int id);

    // The alert step: callback and the levels it applies to (initially
    // showAlertBox and LOG_ALERT). Returns the previous callback.
    static AlertCallback setAlertCallback(AlertCallback callback);
    static void setAlertMask(int mask);
    // True once a callback asked for silence; stays set.
    static bool alertsSilenced();
};

// Formats and logs a message (cut to kLogTextMax bytes); returns 0.
int log(const char* category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vlog(const char* category, int level, const char* format, va_list args);

// On leaving its scope logs "%.3f s  %s" (elapsed seconds, label) at INFO under
// "VIDADIDADURU", unless the label is null.
class ScopedTimingLog {
public:
    explicit ScopedTimingLog(const char* label = nullptr);
    ~ScopedTimingLog();
    ScopedTimingLog(const ScopedTimingLog&) = delete;
    ScopedTimingLog& operator=(const ScopedTimingLog&) = delete;

private:
    double m_start;
    const char* m_label;
};

// printf-style formatting into a new string (cut at 8191 bytes).
ko::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style formatting into a caller's buffer (NUL-terminated when size is
// not 0); returns the length of the whole output, which may exceed size.
int formatTo(char* buffer, std::uint64_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vformatTo(char* buffer, std::uint64_t size, const char* format, va_list args);

}  // namespace ko
