/*
 * Starts OS threads through a record shared by the starter and the new thread. start fills the
 * record with the body, the settings and a copy of the name, hands a heap-held shared_ptr to
 * threadEntry and keeps its own reference. The new thread applies its description, priority and
 * affinity, reports its start and publishes its OS id under the record's mutex before running the
 * body; id() waits for that publication. join drops the record and waits for the OS thread, and
 * destruction, move assignment and restarting all join first.
 */
#include "ko/Thread.h"

#include <fmt/format.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "ko/Log.h"
#include "ko/platform/DebugOutput.h"
#include "ko/platform/Thread.h"
#include "ko/platform/ThreadName.h"

namespace ko {

// Shared by the starter and the new thread: the thread publishes its id once
// it has applied its settings.
struct thread::StartRecord {
    std::function<void()> body;
    thread::ThreadInfo info;
    std::uint64_t affinity = 0;
    // The buffer is zero-filled, so copying at most 127 bytes into it always leaves a terminator.
    char name[128] = {};

    std::mutex lock;
    std::condition_variable started;
    // ready and id are written once by the new thread and read under the lock by id(); ready also
    // filters out spurious wakeups.
    bool ready = false;
    std::uint64_t id = 0;
};

namespace {

using StartRecord = thread::StartRecord;

// Affinity of threads whose info names none; nothing changes it.
constexpr std::uint64_t kDefaultAffinityMask = 0;

void reportStart(const StartRecord& rec) {
    // With no ideal core set, the report shows the processor the thread is on at that moment;
    // sched_getcpu gives -1 if it fails.
    const int idealCore = rec.info.idealCore >= 0 ? rec.info.idealCore : sched_getcpu();
    const std::string text = fmt::format(
        "created thread '{}' (priority:{} mem:{} throttling:{} idealCore:{} affinity:{:b})\n",
        rec.name[0] ? rec.name : "unnamed", static_cast<int>(rec.info.priority), rec.info.memoryPriority,
        rec.info.powerThrottling, idealCore, rec.affinity);
    platform::outputDebugString(text.c_str());
}

void* threadEntry(void* arg) {
    std::shared_ptr<StartRecord> rec;
    {
        // The heap shared_ptr made by start is adopted by a unique_ptr and freed here once its
        // reference has moved into rec. The record itself lives until both sides let go.
        std::unique_ptr<std::shared_ptr<StartRecord>> handed(static_cast<std::shared_ptr<StartRecord>*>(arg));
        rec = std::move(*handed);
    }
    // The settings are applied before the id is published, so id() returns only once they are in
    // effect.
    platform::setCurrentThreadDescription(rec->name);
    platform::setCurrentThreadPriority(rec->info.priority);
    platform::setCurrentThreadAffinity(rec->affinity);
    reportStart(*rec);
    {
        std::lock_guard<std::mutex> guard(rec->lock);
        rec->id = platform::currentThreadId();
        rec->ready = true;
        rec->started.notify_all();
    }
    try {
        if (!rec->body) throw std::bad_function_call();
        rec->body();
    } catch (...) {
        // A body's exception ends the body quietly; the thread still exits normally.
    }
    // The body is destroyed on this thread before it exits, so whatever it captured is released
    // before join returns.
    rec->body = nullptr;
    return nullptr;
}

}  // namespace

thread::thread(thread&& o) noexcept
    : m_handle(o.m_handle),
      m_started(o.m_started),
      m_record(std::move(o.m_record)),
      m_info(o.m_info),
      m_name(std::move(o.m_name)) {
    // The moved-from object loses m_started, so its join and destructor do nothing.
    o.m_started = false;
}

thread& thread::operator=(thread&& o) {
    if (this != &o) {
        // If joining throws, o still holds its thread.
        join();
        m_handle = o.m_handle;
        m_started = o.m_started;
        m_record = std::move(o.m_record);
        m_info = o.m_info;
        m_name = std::move(o.m_name);
        o.m_started = false;
    }
    return *this;
}

thread::~thread() {
    // Join failures are logged here rather than rethrown, since a destructor must not throw.
    try {
        join();
    } catch (const std::exception& e) {
        ko::log("VIDADIDADURU", LOG_ERROR, "%s", e.what());
    }
}

void thread::start(std::function<void()> body, const ThreadInfo& info, const char* name) {
    join();
    m_info = info;
    m_name = name ? name : "";

    auto rec = std::make_shared<StartRecord>();
    rec->body = std::move(body);
    rec->info = info;
    rec->affinity = info.affinityMask ? info.affinityMask : kDefaultAffinityMask;
    // strncpy copies at most 127 bytes and the zero-filled buffer supplies the terminator; a
    // 200-byte name, for example, keeps its first 127.
    if (name) std::strncpy(rec->name, name, sizeof rec->name - 1);

    // The new thread gets its own reference, so the record outlives this object even if it is
    // joined or destroyed before threadEntry reads it. If the start fails, nobody took that
    // reference, so it is deleted here.
    auto* handed = new std::shared_ptr<StartRecord>(rec);
    const int rc = platform::startThread(&m_handle, &threadEntry, handed);
    if (rc != 0) {
        delete handed;
        char text[128];
        ko::formatTo(text, sizeof text, "Error on check if thread is joinable with code %llu.",
                     static_cast<unsigned long long>(rc));
        throw std::system_error(rc, std::generic_category(), text);
    }
    // m_started is set only after a successful start, so a throw leaves the object with no thread.
    m_started = true;
    m_record = std::move(rec);
}

std::uint64_t thread::id() const {
    // Without a started thread, including after join, this returns 0 without waiting.
    if (!m_started) return 0;
    std::unique_lock<std::mutex> guard(m_record->lock);
    m_record->started.wait(guard, [&] { return m_record->ready; });
    return m_record->id;
}

void thread::start(std::function<void()> body, Priority priority, std::uint64_t affinityMask, const char* name) {
    ThreadInfo info;
    info.priority = priority;
    info.affinityMask = affinityMask;
    start(std::move(body), info, name);
}

void thread::start(std::function<void()> body, std::uint64_t affinityMask, const char* name) {
    start(std::move(body), NORMAL, affinityMask, name);
}

void thread::join() {
    if (!m_started) return;
    // State is cleared before the OS wait, so after a failed join the object holds no thread and
    // later joins return at once.
    m_started = false;
    m_record.reset();
    const int rc = platform::joinThread(m_handle);
    if (rc != 0) {
        char text[128];
        ko::formatTo(text, sizeof text, "Wait for working thread failed with code %llu.",
                     static_cast<unsigned long long>(rc));
        throw std::system_error(rc, std::generic_category(), text);
    }
}

std::uint32_t thread::getCpuCount() { return platform::machineProcessorCount(); }

std::uint32_t thread::getProcessThreadCount() { return platform::processProcessorCount(); }

std::uint64_t thread::currentThreadId() { return platform::currentThreadId(); }

void thread::shortSleep() { platform::sleepMilliseconds(1); }

}  // namespace ko
