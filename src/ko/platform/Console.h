#pragma once
// The standard-error console.

#include <cstddef>

namespace ko::platform {

// Writes one line to standard error with a single write call (repeated only
// for partial writes and interruptions). attribute is a console text attribute
// (bits 0-2 blue, green, red; bit 3 bright); it becomes an ANSI colour only
// when standard error is a terminal. Failures are ignored.
void writeConsoleLine(const char* line, std::size_t length, int attribute) noexcept;

}  // namespace ko::platform
