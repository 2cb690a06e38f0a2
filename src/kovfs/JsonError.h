#pragma once
// The exception thrown by the JSON readers of the file system.

#include <stdexcept>

#include "ko/Allocator.h"

namespace ko {

class JsonError : public std::runtime_error {
public:
    explicit JsonError(const char* message) : std::runtime_error(message ? message : "") {}
    explicit JsonError(const ko::string& message) : std::runtime_error(message.str()) {}
};

}  // namespace ko
