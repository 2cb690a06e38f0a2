#pragma once
// Per-thread descriptions: the full (UTF-8) name a core thread gives itself.
// The operating system's own thread name is limited to 15 bytes; this keeps the
// whole text for log lines.

#include <cstddef>
#include <string>

namespace ko::platform {

// Longest thread name the OS keeps (bytes, without the NUL).
inline constexpr std::size_t kOsThreadNameMax = 15;

// The OS name for a description: names longer than the OS allows keep their
// "-<n>" tail (or, without a '-', their trailing number) and are never cut
// inside a UTF-8 character.
std::string shortOsThreadName(const std::string& full);

// Sets the calling thread's description (and a shortened OS thread name).
void setCurrentThreadDescription(const char* utf8);

// Copies the calling thread's description into buf (NUL-terminated, cut to size).
// Returns false, leaving buf empty, when the thread has none.
bool getCurrentThreadDescription(char* buf, std::size_t size);

// The calling thread's OS id (gettid).
unsigned long currentThreadId();

}  // namespace ko::platform
