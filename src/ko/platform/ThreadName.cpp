#include "ko/platform/ThreadName.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace ko::platform {

namespace {
thread_local std::string t_description;
thread_local bool t_hasDescription = false;

// Length of the longest prefix of s[0, n) that does not end inside a UTF-8 sequence.
std::size_t utf8Prefix(const std::string& s, std::size_t n) {
    if (n >= s.size()) return s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}
}  // namespace

std::string shortOsThreadName(const std::string& full) {
    if (full.size() <= kOsThreadNameMax) return full;
    // Keep the distinguishing tail of long names: from the last '-' ("-3" of a
    // pool worker), else the trailing number ("12" of TaskQueueTimer12).
    std::size_t tailStart = full.rfind('-');
    if (tailStart == std::string::npos) {
        tailStart = full.size();
        while (tailStart > 0 && full[tailStart - 1] >= '0' && full[tailStart - 1] <= '9') --tailStart;
    }
    const std::size_t tail = full.size() - tailStart;
    if (tail > 0 && tailStart > 0 && tail < kOsThreadNameMax)
        return full.substr(0, utf8Prefix(full, kOsThreadNameMax - tail)) + full.substr(tailStart);
    return full.substr(0, utf8Prefix(full, kOsThreadNameMax));
}

void setCurrentThreadDescription(const char* utf8) {
    t_description = utf8 ? utf8 : "";
    t_hasDescription = true;
    pthread_setname_np(pthread_self(), shortOsThreadName(t_description).c_str());
}

bool getCurrentThreadDescription(char* buf, std::size_t size) {
    if (size == 0) return false;
    buf[0] = '\0';
    if (!t_hasDescription || t_description.empty()) return false;
    std::size_t n = t_description.size() < size - 1 ? t_description.size() : size - 1;
    std::memcpy(buf, t_description.data(), n);
    buf[n] = '\0';
    return true;
}

unsigned long currentThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

}  // namespace ko::platform
