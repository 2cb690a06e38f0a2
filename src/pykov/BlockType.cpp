/*
 * Maps block types to their names and back through one name table indexed by the enum value, and
 * joins a list of types into one comma-separated text.
 */
#include "pykov/BlockType.h"

#include <array>

namespace pykov {

namespace {

// Index i holds the name of the type with value i, so the order must follow the enum.
constexpr std::array<const char*, 10> kNames = {"BT_Base",  "BT_Normal", "BT_Flir",     "BT_Damage", "BT_Aorms",
                                                "BT_Bone",  "BT_Emissive", "BT_Ao",     "BT_Decal",  "BT_Glass"};

}  // namespace

const char* blockTypeName(std::int32_t type) noexcept {
    if (type < 0 || static_cast<std::size_t>(type) >= kNames.size()) return "UNKNOWN";
    return kNames[static_cast<std::size_t>(type)];
}

std::int32_t blockTypeFromName(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (text == kNames[i]) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::string joinBlockTypeNames(std::span<const BlockType> types) {
    std::string text;
    for (const BlockType type : types) {
        text += blockTypeName(type);
        text += ", ";
    }
    // Drops the ", " left after the last name.
    if (!text.empty()) text.resize(text.size() - 2);
    return text;
}

}  // namespace pykov
