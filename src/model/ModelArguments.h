#pragma once
// Sources of the current values of animation arguments.

#include <cstdint>

namespace model {

class IModelArguments {
public:
    virtual ~IModelArguments() = default;
    // The current value of an animation argument.
    virtual float getValue(std::uint32_t argument) const = 0;
};

// Answers 0.0 for every argument.
class DummyArguments : public IModelArguments {
public:
    float getValue(std::uint32_t) const override { return 0.0f; }
};

}  // namespace model
