#pragma once
// The uniforms of a material as their texts ("name = value;"), in list order.

#include <string>
#include <vector>

#include "model/PropertiesSet.h"

namespace test {

inline std::vector<std::string> uniformTexts(const model::PropertiesSet& material) {
    std::vector<std::string> texts;
    for (const auto& uniform : material.getUniforms()) {
        const ko::string text = uniform->toString();
        texts.emplace_back(text.data(), text.size());
    }
    return texts;
}

}  // namespace test
