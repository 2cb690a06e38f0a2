#pragma once
// Four-letter tags of the generation-20 records.

#include <cstdint>

#include "model/Property.h"

namespace model {

namespace EnumConverter20 {

// The tag of a node kind by its (unrefined) type identifier. Refuses
// (ko::ExtException "Unknown node id.") a kind that has no record.
std::uint32_t toNodeTag(std::uint32_t type);

}  // namespace EnumConverter20

// The tag of a connector record.
constexpr std::uint32_t kConnectorTag20 = makeTag("CONN");

}  // namespace model
