/*
 * Wraps pthread creation and joining, per-thread nice values and processor masks, processor counts
 * and sleeping. Priority changes go through changeNice, which addresses the calling thread by its
 * kernel thread id from currentThreadId. The machine processor count is computed once and cached,
 * and it is also the fallback for the process count.
 */
#include "ko/platform/Thread.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ko/platform/ThreadName.h"

namespace ko::platform {

int startThread(pthread_t* out, ThreadEntry entry, void* arg) {
    // The new thread inherits the creator's signal mask: block every
    // asynchronous signal around the creation, keep the synchronous ones.
    sigset_t blocked, previous;
    sigfillset(&blocked);
    // Synchronous signals stay unblocked so a fault in the new thread is still delivered to that
    // thread.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const int rc = pthread_create(out, nullptr, entry, arg);
    // The creator's own mask is restored whether or not creation succeeded.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return rc;
}

int joinThread(pthread_t thread) {
    // A thread cannot wait for itself; it goes on and frees itself when it ends.
    const int rc = pthread_equal(thread, pthread_self()) ? EDEADLK : pthread_join(thread, nullptr);
    // Any failure, including EDEADLK from a self-join, detaches the thread so its resources are
    // freed when it ends.
    if (rc != 0) pthread_detach(thread);
    return rc;
}

namespace {
void changeNice(int delta) {
    const auto tid = static_cast<id_t>(currentThreadId());
    // errno is cleared first because -1 is a valid priority, and only errno tells a failure apart
    // from it.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    // The result is kept within the nice range; for example, current 17 plus delta 5 gives 22,
    // which is clamped to 19.
    const int wanted = std::clamp(current + delta, -20, 19);
    setpriority(PRIO_PROCESS, tid, wanted);  // EPERM when raising without privileges: ignored
}
}  // namespace

void setCurrentThreadPriority(int priority) {
    switch (priority) {
        case 0: {
            sched_param param{};
            // If SCHED_IDLE is refused, the weakest nice value, 19, is used instead.
            if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) changeNice(19);
            break;
        }
        case 1: changeNice(5); break;
        case 3: changeNice(-5); break;
        case 4: changeNice(-10); break;
        default: break;
    }
}

void setCurrentThreadAffinity(std::uint64_t mask) {
    if (mask == 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Only the first 64 processors can be named by the mask.
    for (unsigned i = 0; i < 64 && i < CPU_SETSIZE; ++i)
        if (mask & (std::uint64_t(1) << i)) CPU_SET(i, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

std::uint32_t machineProcessorCount() {
    // The static local is initialised once, so later calls return the first reading; a failed
    // sysconf gives 1.
    static const std::uint32_t count = [] {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<std::uint32_t>(n) : 1u;
    }();
    return count;
}

std::uint32_t processProcessorCount() {
    // Grow the set until the kernel's mask fits (machines beyond CPU_SETSIZE).
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        // errno is saved before CPU_FREE can change it.
        const int err = errno;
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return count > 0 ? static_cast<std::uint32_t>(count) : 1u;
        if (err != EINVAL) break;
    }
    return machineProcessorCount();
}

void sleepMilliseconds(unsigned ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the remaining time back into ts, so an interrupted sleep resumes with only
    // what is left.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace ko::platform
