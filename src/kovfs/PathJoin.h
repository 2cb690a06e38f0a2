#pragma once
// Joining a directory and a name into one path.

#include <string_view>

#include "ko/Allocator.h"

namespace kovfs {

// name alone when dir is empty; otherwise dir, a '/' unless dir already ends
// with '/' or '\\', and name.
inline ko::string join_path(std::string_view dir, std::string_view name) {
    ko::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir.data(), dir.size());
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') out.push_back('/');
    out.append(name.data(), name.size());
    return out;
}

}  // namespace kovfs
