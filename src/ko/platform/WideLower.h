#pragma once
// Lower-casing of single code points beyond the core's own table: a fixed
// Unicode mapping (simple lower-case mappings, Unicode 14), the same whatever
// locale the process runs in.

#include <cstdint>

namespace ko::platform {

// The simple lower-case mapping of cp, or cp itself.
std::uint32_t wideToLower(std::uint32_t cp) noexcept;

}  // namespace ko::platform
