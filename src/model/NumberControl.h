#pragma once
// The control record of a number node (16 bytes, written as it lies).

#include <cstdint>

namespace model {

struct NumberControl {
    std::int32_t firstArgument = -1;  // -1: no argument
    float firstValue = 0.0f;
    std::int32_t secondArgument = -1;
    float secondValue = 0.0f;
};
static_assert(sizeof(NumberControl) == 16, "number control records are written as they lie");

}  // namespace model
