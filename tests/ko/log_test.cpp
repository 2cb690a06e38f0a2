/*
 * Tests the ko logger: console lines on stderr, sinks with their own format flags and filters, and
 * line formatting into fixed buffers. It also covers thread names, forked children, concurrent
 * writers, the format helpers and the alert callback. SinkCapture registers a sink for its own
 * lifetime and collects each line the sink receives. StderrCapture collects console output, which
 * splitLines cuts into lines that keep their newlines. The alert tests come last because ignoring
 * an alert silences alerts for the rest of the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ko/Log.h"
#include "ko/Time.h"
#include "ko/platform/DebugOutput.h"
#include "ko/platform/ThreadName.h"
#include "ko/support/ChildProcess.h"
#include "ko/support/StderrCapture.h"

namespace {

// Each piece keeps its newline, so tests can check that every line ends with exactly one. Text
// after the last newline becomes a final piece without one, and empty text gives no pieces. For
// example, "a\nb" gives "a\n" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl + 1 - start));
        start = nl + 1;
    }
    return lines;
}

// Reads CLOCK_REALTIME directly, so the printed stamp is checked against the wall clock rather
// than against the logger's own time source.
std::time_t wallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

// Lines from a thread without a description show this numeric id in parentheses, as the main
// thread's lines do here.
std::string mainThreadId() { return std::to_string(ko::platform::currentThreadId()); }

// A regex fragment for a date and a time with milliseconds, as year-month-day
// hour:minute:second.mmm.
const char* kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";

// Collects what a sink receives.
struct SinkCapture {
    std::vector<std::string> lines;
    int id;
    // The default filter list holds one default LogFilter, which lets every message through. The
    // lambda captures this, so the object must stay at one address while the sink is registered.
    explicit SinkCapture(unsigned flags, ko::vector<ko::LogFilter> filter = {ko::LogFilter{}}) {
        id = ko::Logger::addSink(flags, std::move(filter),
                                 [this](const char* line, std::uint64_t n) { lines.emplace_back(line, n); });
    }
    // Removing the sink in the destructor keeps later log calls from writing into a destroyed
    // capture.
    ~SinkCapture() { ko::Logger::removeSink(id); }
};

// ---- console lines ----

TEST(LogLine, EveryLevelThroughAPipe) {
    // Level names are padded to seven characters, except ERROR_ONCE, which is longer. The raw
    // level 4 is expected to print as UNKNOWN.
    struct Case {
        int level;
        const char* name;
    } cases[] = {
        {ko::LOG_ALERT, "ALERT  "},     {ko::LOG_ERROR, "ERROR  "}, {ko::LOG_WARNING, "WARNING"},
        {ko::LOG_ERROR_ONCE, "ERROR_ONCE"}, {ko::LOG_INFO, "INFO   "}, {ko::LOG_DEBUG, "DEBUG  "},
        {4, "UNKNOWN"},
    };
    kotest::StderrCapture capture;
    for (const auto& c : cases) ko::log("CAT", c.level, "text %d %s", 7, "x");
    // TRACE never reaches the console, so the number of lines equals the number of cases.
    ko::log("CAT", ko::LOG_TRACE, "never written");
    std::string out = capture.finish();

    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no colour escapes in a pipe";
    auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is expected as: stamp, level name, category, the main thread's id in
        // parentheses, then the formatted text and a single newline.
        std::regex expected(std::string("^") + kStamp + " " + cases[i].name + " CAT \\(" + mainThreadId() +
                            "\\): text 7 x\n$");
        EXPECT_TRUE(std::regex_match(lines[i], expected)) << lines[i];
    }
}

TEST(LogLine, TimeStampTracksTheWallClock) {
    ko::getTime();
    SinkCapture sink(ko::LOG_LINE_DATE);
    std::time_t before = wallSeconds();
    ko::log("CAT", ko::LOG_DEBUG, "now");
    std::time_t after = wallSeconds();
    ASSERT_EQ(sink.lines.size(), 1u);
    std::tm tm{};
    int millis = 0;
    // All seven fields must parse. The millisecond field is read but not compared.
    ASSERT_EQ(std::sscanf(sink.lines[0].c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                          &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &millis),
              7);
    // struct tm counts years from 1900 and months from 0. timegm then reads the fields as UTC, so
    // the DATE stamp is expected in UTC.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    std::time_t printed = timegm(&tm);
    // The printed second must lie between the readings taken before and after logging, which
    // tolerates crossing a second boundary.
    EXPECT_GE(printed, before);
    EXPECT_LE(printed, after);
}

TEST(LogLine, NullCategoryAndText) {
    SinkCapture sink(ko::LOG_LINE_CATEGORY);
    // A null category and, through dispatch, a null text each print as the <NULL> marker.
    ko::log(nullptr, ko::LOG_INFO, "a");
    ko::Logger::dispatch("C", ko::LOG_INFO, nullptr);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0], "<NULL>: a\n");
    EXPECT_EQ(sink.lines[1], "C: <NULL>\n");
}

TEST(LogLine, LongCategoryIsCutTo64Bytes) {
    SinkCapture sink(ko::LOG_LINE_CATEGORY);
    // A 100-character category appears cut to its first 64 bytes.
    std::string category(100, 'c');
    ko::log(category.c_str(), ko::LOG_INFO, "t");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], std::string(64, 'c') + ": t\n");
}

TEST(LogLine, OverlongMessageIsCutAndEndsWithNewline) {
    // 70000 characters exceed the 65535-byte console line. The line is cut so that it still ends
    // with a newline, and everything between the header and that newline is text.
    std::string text(70000, 'x');
    kotest::StderrCapture capture;
    ko::log("CAT", ko::LOG_INFO, "%s", text.c_str());
    std::string out = capture.finish();
    ASSERT_EQ(out.size(), 65535u);
    EXPECT_EQ(out.back(), '\n');
    std::string prefix = out.substr(0, out.find(": ") + 2);
    EXPECT_EQ(out.substr(prefix.size(), out.size() - prefix.size() - 1), std::string(out.size() - prefix.size() - 1, 'x'));
}

TEST(LogLine, FormatFlags) {
    char text[128];
    // The record is filled by hand on a caller's buffer, so formatLogLine can be tested without
    // going through log().
    ko::LogRecord r(text, sizeof text);
    // With LOG_LINE_SECONDS, 12.5 prints as 00012.500: five integer digits and three decimals.
    r.time = 12.5;
    r.level = ko::LOG_WARNING;
    r.categoryLength = 3;
    std::strcpy(r.category, "VFS");
    r.threadNameLength = 4;
    std::strcpy(r.threadName, "main");
    r.text.assign("hello");
    std::vector<char> line(ko::kLogLineSize);

    struct Case {
        unsigned flags;
        const char* expected;
    } cases[] = {
        {ko::LOG_LINE_SECONDS, "00012.500: hello\n"},
        {ko::LOG_LINE_SECONDS | ko::LOG_LINE_LEVEL | ko::LOG_LINE_CATEGORY | ko::LOG_LINE_THREAD,
         "00012.500 WARNING VFS (main): hello\n"},
        {ko::LOG_LINE_LEVEL | ko::LOG_LINE_THREAD, "WARNING (main): hello\n"},
        {0, "hello\n"},
    };
    for (const auto& c : cases) {
        std::uint64_t n = ko::formatLogLine(line.data(), c.flags, r);
        EXPECT_EQ(std::string(line.data(), n), c.expected) << c.flags;
        // A terminating zero is also written after the returned length.
        EXPECT_EQ(line[n], '\0');
    }

    // Text that already ends with a newline gets no second one.
    r.text.assign("ends with newline\n");
    std::uint64_t n = ko::formatLogLine(line.data(), 0, r);
    EXPECT_EQ(std::string(line.data(), n), "ends with newline\n");

    // Local time differs from UTC only in the hours and minutes it shows.
    n = ko::formatLogLine(line.data(), ko::LOG_LINE_DATE | ko::LOG_LINE_SECONDS, r);
    EXPECT_TRUE(std::regex_match(std::string(line.data(), n), std::regex(std::string("^") + kStamp + ": ends with newline\n$")));
}

TEST(LogLine, FullBufferEndsWithNewline) {
    std::vector<char> text(ko::kLogTextMax + 2);
    ko::LogRecord r(text.data(), text.size());
    r.text.assign(std::string(ko::kLogTextMax, 'y'));
    EXPECT_TRUE(r.text.isInline());
    std::vector<char> line(ko::kLogLineSize);
    std::uint64_t n = ko::formatLogLine(line.data(), ko::LOG_LINE_LEVEL, r);
    // Even with the 9-byte "UNKNOWN: " prefix (the record's level was never set), the line stays
    // at kLogTextMax bytes. The text is cut, and a newline takes the place of its last kept
    // character.
    ASSERT_EQ(n, ko::kLogTextMax);
    EXPECT_EQ(std::string(line.data(), 9), "UNKNOWN: ");
    EXPECT_EQ(line[n - 1], '\n');
    EXPECT_EQ(line[n - 2], 'y');
    EXPECT_EQ(line[n], '\0');

    char small[8];
    r.text.assign("abcdefghij");
    // In 8 bytes, six text characters, a newline and the terminating zero fill the buffer, so the
    // length returned is 7.
    EXPECT_EQ(ko::formatLogLine(small, sizeof small, 0, r), 7u);
    EXPECT_STREQ(small, "abcdef\n");
}

// Buffers too small for text and newline: nothing is written outside them.
TEST(LogLine, TinyBuffersStayInside) {
    char text[64];
    ko::LogRecord r(text, sizeof text);
    r.text.assign("abcdefghij");
    struct Case {
        std::size_t capacity;
        std::uint64_t length;
        const char* line;  // null: nothing written
    } cases[] = {{0, 0, nullptr}, {1, 0, ""}, {2, 1, "\n"}, {3, 2, "a\n"}};
    for (const Case& c : cases) {
        char buffer[8];
        // Two guard bytes before the buffer and every byte past its capacity are set to #, and all
        // of them must still be # afterwards.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(ko::formatLogLine(buffer + 2, c.capacity, 0, r), c.length) << c.capacity;
        EXPECT_EQ(std::string(buffer, 2), "##") << c.capacity;
        EXPECT_EQ(std::string(buffer + 2 + c.capacity, sizeof buffer - 2 - c.capacity),
                  std::string(sizeof buffer - 2 - c.capacity, '#'))
            << c.capacity;
        if (c.line) {
            EXPECT_STREQ(buffer + 2, c.line) << c.capacity;
        }
    }
}

TEST(LogLine, DebuggerOutputGetsTheSameLine) {
    static std::string seen;
    seen.clear();
    // The hook collects the text sent to debugger output. The previous hook is put back before the
    // checks.
    auto previous = ko::platform::setDebugOutputHook([](const char* text) { seen += text; });
    kotest::StderrCapture capture;
    ko::log("CAT", ko::LOG_INFO, "to both");
    std::string out = capture.finish();
    ko::platform::setDebugOutputHook(previous);
    EXPECT_EQ(seen, out);
    EXPECT_NE(out.find("to both\n"), std::string::npos);
}

// ---- threads ----

TEST(LogThreads, NamesComeFromThreadDescriptionsOrIds) {
    // With LOG_LINE_THREAD alone, each line is just the thread name in parentheses and the text.
    SinkCapture sink(ko::LOG_LINE_THREAD);
    std::string workerId;
    std::thread([] {
        ko::platform::setCurrentThreadDescription("GlobalThreadPoolBelowNormal-12");
        ko::log("CAT", ko::LOG_INFO, "worker");
        ko::platform::setCurrentThreadDescription("renamed");  // the cache keeps the first name
        ko::log("CAT", ko::LOG_INFO, "again");
    }).join();
    // A thread given no description shows its numeric id instead.
    std::thread([&] {
        workerId = std::to_string(ko::platform::currentThreadId());
        ko::log("CAT", ko::LOG_INFO, "plain");
    }).join();
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], "(GlobalThreadPoolBelowNormal-12): worker\n");
    EXPECT_EQ(sink.lines[1], "(GlobalThreadPoolBelowNormal-12): again\n");
    EXPECT_EQ(sink.lines[2], "(" + workerId + "): plain\n");
}

TEST(LogThreads, ForkedChildShowsItsOwnThreadId) {
    SinkCapture sink(ko::LOG_LINE_THREAD);
    std::string parentId;
    testsupport::ChildResult child;
    // A thread without a description: its lines show its id, which a forked
    // child does not share.
    std::thread([&] {
        parentId = std::to_string(ko::platform::currentThreadId());
        ko::log("CAT", ko::LOG_TRACE, "parent");
        // Only the forking thread exists in the child. The child drops its copy of the collected
        // lines, logs once, and reports through its exit status whether the line shows its own id.
        // TRACE keeps these lines out of the console.
        const pid_t pid = fork();
        if (pid == 0) {
            sink.lines.clear();
            ko::log("CAT", ko::LOG_TRACE, "child");
            const std::string expected = "(" + std::to_string(ko::platform::currentThreadId()) + "): child\n";
            // _exit skips atexit handlers and static destructors, so the child does not tear down
            // state that the parent process still uses.
            _exit(sink.lines == std::vector<std::string>{expected} ? 0 : 1);
        }
        if (pid > 0) child = testsupport::waitForChild(pid);
    }).join();
    EXPECT_EQ(sink.lines, std::vector<std::string>{"(" + parentId + "): parent\n"});
    ASSERT_FALSE(child.hung);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0) << "the child's line shows the parent's thread id";
}

TEST(LogThreads, ConcurrentLinesStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kMessages = 150;
    kotest::StderrCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::string name = "Writer-" + std::to_string(t);
            ko::platform::setCurrentThreadDescription(name.c_str());
            for (int i = 0; i < kMessages; ++i) {
                // Some lines are longer than a pipe's atomic write size.
                std::string payload(i % 10 == 0 ? 6000 : 200, static_cast<char>('a' + t));
                ko::log("CAT", ko::LOG_INFO, "%d %d %s", t, i, payload.c_str());
            }
        });
    }
    for (auto& th : threads) th.join();
    std::string out = capture.finish();

    auto lines = splitLines(out);
    // The count matches threads times messages only if no line was split in two or merged with
    // another.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kMessages));
    std::vector<int> next(kThreads, 0);
    // std::regex recurses per character, so only the head goes through it.
    std::regex head(std::string("^") + kStamp + R"( INFO    CAT \(Writer-(\d)\): $)");
    for (const auto& line : lines) {
        // The header ends at the first "): ", right after the thread name.
        std::size_t colon = line.find("): ");
        ASSERT_NE(colon, std::string::npos) << line.substr(0, 120);
        std::smatch m;
        std::string headText = line.substr(0, colon + 3);
        ASSERT_TRUE(std::regex_match(headText, m, head)) << headText;
        std::istringstream body(line.substr(colon + 3));
        int t = -1, i = -1;
        std::string payload;
        body >> t >> i >> payload;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 120);
        EXPECT_EQ(std::stoi(m[1]), t);
        // Within one thread, message numbers must come out as 0, 1, 2 and so on.
        EXPECT_EQ(i, next[t]++) << "messages of one thread keep their order";
        EXPECT_EQ(payload, std::string(i % 10 == 0 ? 6000 : 200, static_cast<char>('a' + t)));
        EXPECT_EQ(line.back(), '\n');
        // The only newline is the last character, so no other line was spliced in.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
    }
}

// ---- sinks ----

TEST(LogSinks, FiltersTraceAndSharing) {
    ko::LogFilter errors;
    // A message passes a sink if any one of its filters passes it. errors passes ERROR and TRACE
    // from any category. vfsPrefix compares only the first two characters of the category, so VFX
    // matches it at DEBUG while INFO from CORE matches neither filter.
    errors.levelMask = ko::LOG_ERROR | ko::LOG_TRACE;
    ko::LogFilter vfsPrefix;
    vfsPrefix.category = "VFS";
    vfsPrefix.categoryPrefix = 2;  // "VF..."
    SinkCapture filtered(ko::LOG_LINE_LEVEL | ko::LOG_LINE_CATEGORY, {errors, vfsPrefix});
    SinkCapture all(ko::LOG_LINE_LEVEL | ko::LOG_LINE_CATEGORY);

    kotest::StderrCapture capture;
    ko::log("CORE", ko::LOG_INFO, "info");
    ko::log("CORE", ko::LOG_ERROR, "error");
    ko::log("VFX", ko::LOG_DEBUG, "prefix");
    ko::log("CORE", ko::LOG_TRACE, "trace");
    std::string console = capture.finish();

    EXPECT_EQ(filtered.lines, (std::vector<std::string>{"ERROR   CORE: error\n", "DEBUG   VFX: prefix\n",
                                                         "TRACE   CORE: trace\n"}));
    EXPECT_EQ(all.lines.size(), 4u);
    EXPECT_EQ(all.lines[3], "TRACE   CORE: trace\n");
    // The console gets the three non-TRACE lines and not the trace.
    EXPECT_EQ(console.find("trace"), std::string::npos) << "TRACE reaches sinks only";
    EXPECT_EQ(splitLines(console).size(), 3u);
}

TEST(LogSinks, RepeatsAreCountedThenReported) {
    // With LOG_LINE_SKIP_REPEATS, a run of identical lines is delivered once. When a different
    // line arrives, a warning with the skipped count goes first. Four "same" lines give one line
    // and "3 skipped"; two "other" lines give one line and "1 skipped".
    SinkCapture sink(ko::LOG_LINE_CATEGORY | ko::LOG_LINE_LEVEL | ko::LOG_LINE_SKIP_REPEATS);
    for (int i = 0; i < 4; ++i) ko::log("CAT", ko::LOG_INFO, "same");
    ko::log("CAT", ko::LOG_INFO, "other");
    ko::log("CAT", ko::LOG_INFO, "other");
    ko::log("CAT", ko::LOG_INFO, "same");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{
                              "INFO    CAT: same\n",
                              "WARNING LOG: 3 duplicate message(s) skipped.\n",
                              "INFO    CAT: other\n",
                              "WARNING LOG: 1 duplicate message(s) skipped.\n",
                              "INFO    CAT: same\n",
                          }));
}

TEST(LogSinks, LoggingFromASinkIsDroppedNotDeadlocked) {
    std::vector<std::string> lines;
    // The sink logs again from inside its own callback. That inner message is dropped, so only the
    // outer line arrives and the call does not block.
    int id = ko::Logger::addSink(0, {ko::LogFilter{}}, [&](const char* line, std::uint64_t n) {
        lines.emplace_back(line, n);
        ko::log("CAT", ko::LOG_INFO, "from inside");
    });
    ko::log("CAT", ko::LOG_INFO, "outside");
    ko::Logger::removeSink(id);
    // After removal, the sink receives nothing more.
    ko::log("CAT", ko::LOG_INFO, "after removal");
    EXPECT_EQ(lines, std::vector<std::string>{"outside\n"});
}

// ---- helpers ----

TEST(LogFormat, FormatAndFormatTo) {
    // %05.1f pads 2.5 to five characters as 002.5.
    EXPECT_EQ(ko::format("%s-%05.1f-%lld", "a", 2.5, 1234567890123LL).str(), "a-002.5-1234567890123");
    std::string big(10000, 'z');
    // format caps its result at 8191 characters.
    EXPECT_EQ(ko::format("%s", big.c_str()).size(), 8191u);

    char buf[8];
    // As with snprintf, the return value is the full length needed (9), while only 7 characters
    // and a zero fit in 8 bytes.
    EXPECT_EQ(ko::formatTo(buf, sizeof buf, "%d", 123456789), 9);
    EXPECT_STREQ(buf, "1234567");
    char untouched[2] = {'q', 'q'};
    // Size 0 writes nothing. Size 1 writes only the terminating zero.
    EXPECT_EQ(ko::formatTo(untouched, 0, "%s", "abc"), 3);
    EXPECT_EQ(untouched[0], 'q');
    EXPECT_EQ(ko::formatTo(untouched, 1, "%s", "abc"), 3);
    EXPECT_EQ(untouched[0], '\0');
}

TEST(LogFormat, ScopedTimingLog) {
    SinkCapture sink(ko::LOG_LINE_CATEGORY | ko::LOG_LINE_LEVEL);
    { ko::ScopedTimingLog unlabelled; }
    { ko::ScopedTimingLog labelled("load"); }
    // Only the labelled timing produces a line. The expected line is the elapsed seconds with
    // three decimals, two spaces, then the label.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(sink.lines[0], std::regex(R"(^INFO    VIDADIDADURU: \d+\.\d{3} s  load\n$)")))
        << sink.lines[0];
}

// ---- alerts (last: silencing is for the rest of the process) ----

struct AlertLog {
    // Each call is recorded as caption|text. answerIgnore chooses the callback's return value.
    static inline std::vector<std::string> calls;
    static inline bool answerIgnore = false;
    static bool callback(const char* text, const char* caption) {
        calls.push_back(std::string(caption) + "|" + text);
        return answerIgnore;
    }
};

// While the callback returns false, every alert reaches it. The first true answer silences later
// alerts, so the fourth alert skips the callback but is still written to stderr.
TEST(LogAlert, IgnoreSilencesLaterAlerts) {
    auto previous = ko::Logger::setAlertCallback(&AlertLog::callback);
    kotest::StderrCapture capture;
    ko::log("CAT", ko::LOG_ERROR, "not an alert");
    ko::log("CAT", ko::LOG_ALERT, "first %d", 1);  // answered Abort or Retry
    ko::log("CAT", ko::LOG_ALERT, "second");
    AlertLog::answerIgnore = true;
    ko::log("CAT", ko::LOG_ALERT, "third");
    ko::log("CAT", ko::LOG_ALERT, "fourth");
    std::string out = capture.finish();
    // The previous callback is restored, so later code does not call into this test's recorder.
    ko::Logger::setAlertCallback(previous);

    // The caption is the padded level name.
    EXPECT_EQ(AlertLog::calls, (std::vector<std::string>{"ALERT  |first 1", "ALERT  |second", "ALERT  |third"}));
    EXPECT_TRUE(ko::Logger::alertsSilenced());
    EXPECT_NE(out.find("ALERT   CAT"), std::string::npos);
    EXPECT_NE(out.find("fourth"), std::string::npos) << "silenced alerts are still logged";
}

}  // namespace
