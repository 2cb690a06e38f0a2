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

// The OS keeps 15 bytes: keep the distinguishing tail ("-3") of long names.
std::string shortOsName(const std::string& full) {
    constexpr std::size_t kMax = 15;
    if (full.size() <= kMax) return full;
    std::size_t dash = full.rfind('-');
    if (dash != std::string::npos && full.size() - dash < kMax) {
        std::string tail = full.substr(dash);
        std::string head = full.substr(0, kMax - tail.size());
        return head + tail;
    }
    return full.substr(0, kMax);
}
}  // namespace

void setCurrentThreadDescription(const char* utf8) {
    t_description = utf8 ? utf8 : "";
    t_hasDescription = true;
    pthread_setname_np(pthread_self(), shortOsName(t_description).c_str());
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
