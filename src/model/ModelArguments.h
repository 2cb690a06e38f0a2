#pragma once
// Sources of the current values of animation arguments, and the set of
// arguments a transform subtree uses.

#include <cstdint>

#include "ko/Allocator.h"

namespace model {

class Node;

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

// Every argument that a node of the subtree of node reports (empty for null).
ko::unordered_set<unsigned int> getArgumentsList(const Node* node);

}  // namespace model
