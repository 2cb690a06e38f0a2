#pragma once
// Argument values for tests: the values set in the map, 0 for the others.

#include <cstdint>
#include <map>

#include "model/ModelArguments.h"

namespace treetest {

struct MapArguments : model::IModelArguments {
    std::map<std::uint32_t, float> values;
    float getValue(std::uint32_t argument) const override {
        auto it = values.find(argument);
        return it == values.end() ? 0.0f : it->second;
    }
};

}  // namespace treetest
