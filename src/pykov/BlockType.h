#pragma once
// The kinds of material block a PBR node assembles its material from. A node
// holds at most one block of each type; two block classes share BT_Base and
// two share BT_Emissive.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pykov {

enum BlockType : std::int32_t {
    BT_Base = 0,
    BT_Normal = 1,
    BT_Flir = 2,
    BT_Damage = 3,
    BT_Aorms = 4,
    BT_Bone = 5,
    BT_Emissive = 6,
    BT_Ao = 7,
    BT_Decal = 8,
    BT_Glass = 9,
};

// "BT_Base" ... "BT_Glass" for 0 to 9, "UNKNOWN" for any other value.
const char* blockTypeName(std::int32_t type) noexcept;
// The type whose name is exactly text (case-sensitive), -1 for any other text.
std::int32_t blockTypeFromName(std::string_view text) noexcept;
// Each type's name followed by ", ", without the last ", ": BT_Base, BT_Ao
// gives "BT_Base, BT_Ao"; no types give "".
std::string joinBlockTypeNames(std::span<const BlockType> types);

}  // namespace pykov
