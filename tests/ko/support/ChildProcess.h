#pragma once
// Waiting for a forked child without hanging the test program: a child that
// has not ended in time is killed and reported as hung.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

struct ChildResult {
    bool hung = false;
    bool exited = false;
    int exitCode = -1;
};

inline ChildResult waitForChild(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
    ChildResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r == -1) return result;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.hung = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace testsupport
