#include "ko/platform/Console.h"

#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

namespace ko::platform {

namespace {
// Writes all of the pieces, continuing after partial writes and EINTR.
void writeAll(int fd, iovec* iov, int count) noexcept {
    while (count > 0) {
        ssize_t n = ::writev(fd, iov, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::size_t done = static_cast<std::size_t>(n);
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
}
}  // namespace

void writeConsoleLine(const char* line, std::size_t length, int attribute) noexcept {
    const int fd = STDERR_FILENO;
    if (!::isatty(fd)) {
        iovec iov{const_cast<char*>(line), length};
        writeAll(fd, &iov, 1);
        return;
    }
    // Console attribute bits are blue 1, green 2, red 4; ANSI numbers red 1, green 2, blue 4.
    int ansi = ((attribute & 4) ? 1 : 0) | (attribute & 2) | ((attribute & 1) ? 4 : 0);
    char colour[8] = {'\x1b', '[', '3', '0', 'm'};
    std::size_t colourLength = 5;
    if (attribute & 8) colour[2] = '9';
    colour[3] = static_cast<char>('0' + ansi);
    static char reset[] = "\x1b[0m";
    // The reset goes before the line's newline so the next line starts clean.
    std::size_t body = length;
    if (body > 0 && line[body - 1] == '\n') --body;
    iovec iov[4] = {
        {colour, colourLength},
        {const_cast<char*>(line), body},
        {reset, sizeof reset - 1},
        {const_cast<char*>(line) + body, length - body},
    };
    writeAll(fd, iov, 4);
}

}  // namespace ko::platform
