#include "ko/Log.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <pthread.h>

#include "ko/Time.h"
#include "ko/platform/Clock.h"
#include "ko/platform/Console.h"
#include "ko/platform/DebugOutput.h"
#include "ko/platform/ThreadName.h"

#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_NOUNALIGNED  // its unaligned stores trip the sanitizer
#include <stb/stb_sprintf.h>

namespace ko {

// ---- Levels ----

const char* logLevelName(int level) noexcept {
    switch (level & 0x7FFF) {
    case LOG_ALERT: return "ALERT  ";
    case LOG_ERROR: return "ERROR  ";
    case LOG_WARNING: return "WARNING";
    case LOG_ERROR_ONCE: return "ERROR_ONCE";
    case LOG_INFO: return "INFO   ";
    case LOG_DEBUG: return "DEBUG  ";
    case LOG_TRACE: return "TRACE  ";
    default: return "UNKNOWN";
    }
}

int logLevelAttribute(int level) noexcept {
    switch (level) {
    case LOG_ALERT: return 5;
    case LOG_ERROR: return 12;
    case LOG_WARNING: return 14;
    case LOG_ERROR_ONCE: return 13;
    case LOG_INFO: return 15;
    case LOG_DEBUG: return 7;
    case LOG_TRACE: return 2;
    default: return 15;
    }
}

// ---- Formatting ----

int vformatTo(char* buffer, std::uint64_t size, const char* format, va_list args) {
    if (!format) format = "<NULL>";
    if (size == 0 || !buffer) return stbsp_vsnprintf(nullptr, 0, format, args);
    int count = size > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    return stbsp_vsnprintf(buffer, count, format, args);
}

int formatTo(char* buffer, std::uint64_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vformatTo(buffer, size, format, args);
    va_end(args);
    return n;
}

ko::string format(const char* format, ...) {
    char buf[8192];
    va_list args;
    va_start(args, format);
    vformatTo(buf, sizeof buf, format, args);
    va_end(args);
    return ko::string(buf);
}

// ---- Line format ----

namespace {
// Appends to a bounded line, keeping one byte for the NUL.
struct LineBuilder {
    char* line;
    std::size_t room;  // capacity - 1
    std::size_t length = 0;
    bool anyPart = false;

    void put(const char* s, std::size_t n) {
        n = std::min(n, room - length);
        std::memcpy(line + length, s, n);
        length += n;
    }
    void part(const char* s, std::size_t n) {
        if (anyPart) put(" ", 1);
        put(s, n);
        anyPart = true;
    }
};

// Calendar seconds and the millisecond of the record time.
void calendarTime(double recordTime, std::int64_t& seconds, unsigned& millis) {
    std::int64_t total = getTimeCalendarBase() + static_cast<std::int64_t>(std::llround(recordTime * 1e9));
    seconds = total / 1000000000;
    std::int64_t rest = total % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    millis = static_cast<unsigned>(rest / 1000000);
}
}  // namespace

std::uint64_t formatLogLine(char* line, std::size_t capacity, unsigned flags, const LogRecord& record) {
    if (capacity == 0) return 0;
    LineBuilder b{line, capacity - 1};
    char buf[128];
    const unsigned timeFlags = flags & (LOG_LINE_DATE | LOG_LINE_SECONDS);
    if (timeFlags == LOG_LINE_SECONDS) {
        int n = formatTo(buf, sizeof buf, "%09.3f", record.time);
        b.part(buf, std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), sizeof buf - 1));
    } else if (timeFlags & LOG_LINE_DATE) {
        std::int64_t seconds;
        unsigned millis;
        calendarTime(record.time, seconds, millis);
        platform::CalendarTime t;
        platform::breakDownTime(seconds, timeFlags & LOG_LINE_SECONDS, t);
        int n = formatTo(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03u", t.year, t.month, t.day, t.hour,
                         t.minute, t.second, millis);
        b.part(buf, std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), sizeof buf - 1));
    }
    if (flags & LOG_LINE_LEVEL) {
        const char* name = logLevelName(static_cast<int>(record.level));
        b.part(name, std::strlen(name));
    }
    if (flags & LOG_LINE_CATEGORY) b.part(record.category, record.categoryLength);
    if (flags & LOG_LINE_THREAD) {
        b.part("(", 1);
        b.put(record.threadName, record.threadNameLength);
        b.put(")", 1);
    }
    if (b.anyPart) b.put(": ", 2);
    b.put(record.text.data(), record.text.size());
    if (b.length == 0 || line[b.length - 1] != '\n') {
        if (b.length < b.room)
            line[b.length++] = '\n';
        else if (b.length > 0)
            line[b.length - 1] = '\n';
    }
    line[b.length] = '\0';
    return b.length;
}

std::uint64_t formatLogLine(char* line, unsigned flags, const LogRecord& record) {
    return formatLogLine(line, kLogLineSize, flags, record);
}

// ---- Outputs ----

void writeConsole(int level, const char* line) {
    if (!line) return;
    platform::outputDebugString(line);
    platform::writeConsoleLine(line, std::strlen(line), logLevelAttribute(level));
}

bool showAlertBox(const char*, const char*) { return false; }

// ---- Logger state ----

namespace {
struct Sink {
    int id;
    unsigned flags;
    ko::vector<LogFilter> filter;
    LogSinkOutput output;
    // Repeat suppression (LOG_LINE_SKIP_REPEATS).
    std::unique_ptr<char[]> previous;
    std::size_t previousLength = 0;
    bool hasPrevious = false;
    int repeats = 0;
    Sink* next = nullptr;
};

struct LoggerState {
    std::mutex lock;
    // The synchronous record: its buffer holds any text up to kLogTextMax, so
    // stamping never allocates.
    char text[kLogTextMax + 2];
    LogRecord record{text, sizeof text};
    char line[kLogLineSize];
    Sink* sinks = nullptr;
    int nextSinkId = 1;
    std::atomic<AlertCallback> alertCallback{&showAlertBox};
    std::atomic<int> alertMask{LOG_ALERT};
    std::atomic<bool> alertsSilenced{false};
};

// The calling thread's name as its log lines show it, looked up on its first
// message.
struct ThreadNameCache {
    char name[128];
    std::size_t length = 0;
    bool filled = false;
};
thread_local ThreadNameCache t_threadName;

// Made once and never destroyed, so logging works during static
// initialisation and destruction of other libraries.
LoggerState& state() {
    alignas(LoggerState) static unsigned char storage[sizeof(LoggerState)];
    static LoggerState* s = [] {
        auto* made = new (storage) LoggerState;
        // A fork must not copy the lock while another thread holds it: the
        // child would wait for a thread it does not have. The child's only
        // thread is the forking one under a new id, which its lines must show.
        pthread_atfork([] { state().lock.lock(); }, [] { state().lock.unlock(); },
                       [] {
                           t_threadName.filled = false;
                           state().lock.unlock();
                       });
        return made;
    }();
    return *s;
}

// Made at load, before any thread can start.
[[maybe_unused]] LoggerState& g_loggerAtLoad = state();

// Set while this thread is inside the logger: a message logged from there
// (a sink, an out-of-memory report) is dropped instead of deadlocking.
thread_local bool t_inLogger = false;

const ThreadNameCache& threadName() {
    ThreadNameCache& c = t_threadName;
    if (!c.filled) {
        if (!platform::getCurrentThreadDescription(c.name, sizeof c.name) || c.name[0] == '\0')
            formatTo(c.name, sizeof c.name, "%lu", platform::currentThreadId());
        c.length = std::strlen(c.name);
        c.filled = true;
    }
    return c;
}

std::size_t copyClipped(char* dst, std::size_t room, const char* src, std::size_t srcLength) {
    std::size_t n = std::min(room, srcLength);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return n;
}

bool patternMatches(const ko::string& pattern, std::size_t prefix, const char* value, std::size_t valueLength) {
    if (pattern.empty()) return true;
    std::string_view v(value, valueLength), p(pattern.data(), pattern.size());
    if (prefix > 0) return v.substr(0, prefix) == p.substr(0, prefix);
    return v == p;
}

bool sinkAccepts(const Sink& sink, const LogRecord& r) {
    for (const LogFilter& f : sink.filter) {
        if ((static_cast<int>(r.level) & f.levelMask) == 0) continue;
        if (!patternMatches(f.category, f.categoryPrefix, r.category, r.categoryLength)) continue;
        if (!patternMatches(f.threadName, f.threadPrefix, r.threadName, r.threadNameLength)) continue;
        return true;
    }
    return false;
}

void callSink(Sink& sink, const char* line, std::uint64_t length) {
    try {
        sink.output(line, length);
    } catch (...) {
        // A failing sink must not take the logger (or its caller) down.
    }
}

// Writes "%d duplicate message(s) skipped." to one sink before a new text.
void writeRepeatNotice(Sink& sink, const LogRecord& current) {
    char text[64];
    LogRecord notice(text, sizeof text);
    notice.time = current.time;
    notice.level = LOG_WARNING;
    notice.categoryLength = copyClipped(notice.category, 64, "LOG", 3);
    notice.threadNameLength = copyClipped(notice.threadName, 64, current.threadName, current.threadNameLength);
    char buf[64];
    int n = formatTo(buf, sizeof buf, "%d duplicate message(s) skipped.", sink.repeats);
    notice.text.assign(buf, static_cast<std::size_t>(n));
    char line[512];
    std::uint64_t length = formatLogLine(line, sizeof line, sink.flags, notice);
    callSink(sink, line, length);
    sink.repeats = 0;
}

// Hands the stamped record to every accepting sink; returns the flags of the
// line left in s.line (0 when none).
unsigned runSinks(LoggerState& s) {
    const LogRecord& r = s.record;
    unsigned lineFlags = 0;
    std::uint64_t length = 0;
    for (Sink* sink = s.sinks; sink; sink = sink->next) {
        if (!sinkAccepts(*sink, r)) continue;
        if (sink->flags & LOG_LINE_SKIP_REPEATS) {
            if (sink->hasPrevious && sink->previousLength == r.text.size() &&
                std::memcmp(sink->previous.get(), r.text.data(), r.text.size()) == 0) {
                ++sink->repeats;
                continue;
            }
            if (sink->repeats > 0) writeRepeatNotice(*sink, r);
            std::memcpy(sink->previous.get(), r.text.data(), r.text.size());
            sink->previousLength = r.text.size();
            sink->hasPrevious = true;
        }
        const unsigned flags = (sink->flags & 0xFF) | 0x8000;  // 0x8000: "a line is formatted"
        if (flags != lineFlags) {
            length = formatLogLine(s.line, sink->flags & 0xFF, r);
            lineFlags = flags;
        }
        callSink(*sink, s.line, length);
    }
    return lineFlags;
}
}  // namespace

void Logger::dispatch(const char* category, int level, const char* text) {
    if (t_inLogger) return;
    struct Reentry {
        Reentry() { t_inLogger = true; }
        ~Reentry() { t_inLogger = false; }
    };
    const double time = getTime();
    const ThreadNameCache& thread = threadName();
    const char* shownText = text ? text : "<NULL>";
    LoggerState& s = state();
    {
        Reentry reentry;
        std::lock_guard<std::mutex> guard(s.lock);
        LogRecord& r = s.record;
        r.time = time;
        r.level = static_cast<std::uint32_t>(level);
        const char* cat = category ? category : "<NULL>";
        r.categoryLength = copyClipped(r.category, 64, cat, strnlen(cat, 64));
        r.threadNameLength = copyClipped(r.threadName, 64, thread.name, thread.length);
        r.text.assign(shownText, strnlen(shownText, kLogTextMax));

        const unsigned lineFlags = s.sinks ? runSinks(s) : 0;
        if (!(level & LOG_TRACE)) {
            if (lineFlags != (LOG_LINE_STANDARD | 0x8000)) formatLogLine(s.line, LOG_LINE_STANDARD, r);
            writeConsole(level, s.line);
        }
    }

    if ((level & s.alertMask.load()) && !s.alertsSilenced.load()) {
        if (AlertCallback callback = s.alertCallback.load()) {
            if (callback(shownText, logLevelName(level))) s.alertsSilenced.store(true);
        }
    }
}

int Logger::addSink(unsigned flags, ko::vector<LogFilter> filter, LogSinkOutput output) {
    auto sink = std::make_unique<Sink>();
    sink->flags = flags;
    sink->filter = std::move(filter);
    sink->output = std::move(output);
    if (flags & LOG_LINE_SKIP_REPEATS) sink->previous.reset(new char[kLogTextMax + 1]);
    LoggerState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    sink->id = s.nextSinkId++;
    Sink** tail = &s.sinks;
    while (*tail) tail = &(*tail)->next;
    *tail = sink.release();
    return (*tail)->id;
}

void Logger::removeSink(int id) {
    LoggerState& s = state();
    std::unique_ptr<Sink> removed;
    std::lock_guard<std::mutex> guard(s.lock);
    for (Sink** link = &s.sinks; *link; link = &(*link)->next) {
        if ((*link)->id == id) {
            removed.reset(*link);
            *link = removed->next;
            break;
        }
    }
}

AlertCallback Logger::setAlertCallback(AlertCallback callback) { return state().alertCallback.exchange(callback); }

void Logger::setAlertMask(int mask) { state().alertMask.store(mask); }

bool Logger::alertsSilenced() { return state().alertsSilenced.load(); }

// ---- Entry points ----

namespace {
// The buffer a thread formats its messages into: allocated on its first
// message and freed when the thread ends, so a message needs no room on the
// caller's stack, which may be small (a Python thread's can be 32 KiB).
struct FreeText {
    void operator()(char* text) const noexcept { std::free(text); }
};
using MessageText = std::unique_ptr<char, FreeText>;
thread_local MessageText t_messageBuffer;
}  // namespace

int vlog(const char* category, int level, const char* format, va_list args) {
    // Taken while in use: a message logged meanwhile on this thread (from an
    // alert callback) finds none and formats into a buffer of its own.
    MessageText text = std::move(t_messageBuffer);
    if (!text) text.reset(static_cast<char*>(std::malloc(kLogTextMax + 1)));
    if (!text) {
        // No memory for the buffer: the message is cut to what this holds.
        char cut[256];
        vformatTo(cut, sizeof cut, format, args);
        Logger::dispatch(category, level, cut);
        return 0;
    }
    vformatTo(text.get(), kLogTextMax + 1, format, args);
    Logger::dispatch(category, level, text.get());
    if (!t_messageBuffer) t_messageBuffer = std::move(text);
    return 0;
}

int log(const char* category, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog(category, level, format, args);
    va_end(args);
    return 0;
}

ScopedTimingLog::ScopedTimingLog(const char* label) : m_start(getTime()), m_label(label) {}

ScopedTimingLog::~ScopedTimingLog() {
    if (m_label) log("VIDADIDADURU", LOG_INFO, "%.3f s  %s", getTime() - m_start, m_label);
}

}  // namespace ko
