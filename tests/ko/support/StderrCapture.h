#pragma once
// Redirects standard error into a pipe (drained by a thread, so long lines
// never block) and hands back what was written.

#include <string>
#include <thread>

namespace kotest {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores standard error and returns everything written meanwhile.
    std::string finish();

private:
    int m_savedFd = -1;
    int m_readFd = -1;
    std::thread m_reader;
    std::string m_text;
    bool m_finished = false;
};

}  // namespace kotest
