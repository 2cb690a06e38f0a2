#pragma once
// Reporting of failed system calls.

#include <cstddef>

namespace kovfs {

// The system's text for an errno value ("Unknown error" when it has none),
// written into buf.
const char* system_error_text(int code, char* buf, std::size_t size);

// Logs ERROR "[path] operation: system text" under "VIDADIDADURU" for the
// calling thread's errno; the operation is a printf-style format.
void log_system_error(const char* path, const char* operation, ...) __attribute__((format(printf, 2, 3)));
// The same for an error code already taken.
void log_system_error_code(int code, const char* path, const char* operation, ...) __attribute__((format(printf, 3, 4)));

}  // namespace kovfs
