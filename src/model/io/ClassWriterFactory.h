#pragma once
// The writer of a file generation.

#include <cstdint>
#include <memory>

#include "model/io/IClassWriter.h"

namespace model {

// A new writer for generation 10 or 20; null for any other version.
std::unique_ptr<IClassWriter> createClassWriter(std::uint16_t version);

}  // namespace model
