#pragma once
// Operating-system thread services behind ko::thread: start and join of a
// native thread, scheduling priority, processor affinity and processor counts.

#include <pthread.h>

#include <cstdint>

namespace ko::platform {

using ThreadEntry = void* (*)(void*);

// Starts a native thread running entry(arg). Asynchronous signals (SIGINT,
// SIGTERM, ...) are blocked in the new thread from its first instruction, so
// they keep going to the threads of the host program. Returns 0 or the error.
int startThread(pthread_t* out, ThreadEntry entry, void* arg);

// Waits for a native thread. Returns 0 or the error; on an error the thread is
// detached (never killed) so its resources go when it ends.
int joinThread(pthread_t thread);

// Scheduling priority of the calling thread, by ko::thread::Priority value:
// 0 idle (SCHED_IDLE), 1 below normal (nice + 5), 2 normal (unchanged),
// 3 above normal (nice - 5) and 4 time critical (nice - 10). Raising a priority
// needs privileges; a refusal leaves the thread as it was. Other values do nothing.
void setCurrentThreadPriority(int priority);

// Restricts the calling thread to the processors whose bits are set in mask
// (bit n is processor n). A zero mask or a refusal changes nothing.
void setCurrentThreadAffinity(std::uint64_t mask);

// Logical processors of the machine (at least 1).
std::uint32_t machineProcessorCount();

// Processors the process may run on (at least 1).
std::uint32_t processProcessorCount();

// Sleeps the calling thread for about ms milliseconds.
void sleepMilliseconds(unsigned ms);

}  // namespace ko::platform
