/*
 * Swaps standard error for the write end of a pipe and drains the read end on a thread until
 * end-of-file. finish restores the saved descriptor, which closes the last write end, so the
 * reader ends and can be joined before the text is returned.
 */
#include "ko/support/StderrCapture.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace kotest {

StderrCapture::StderrCapture() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(stderr);
    m_savedFd = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    m_readFd = fds[0];
    m_reader = std::thread([this] {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(m_readFd, buf, sizeof buf);
            if (n <= 0) break;
            m_text.append(buf, static_cast<std::size_t>(n));
        }
    });
}

// Only the first call restores and joins. Later calls, including the destructor's, return the same
// gathered text.
std::string StderrCapture::finish() {
    if (!m_finished) {
        m_finished = true;
        std::fflush(stderr);
        ::dup2(m_savedFd, STDERR_FILENO);  // closes the pipe's last write end
        ::close(m_savedFd);
        m_reader.join();
        ::close(m_readFd);
    }
    return m_text;
}

StderrCapture::~StderrCapture() { finish(); }

}  // namespace kotest
