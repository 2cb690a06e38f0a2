#pragma once
// A plainly coloured mesh: positions and normals, a triangle list and one
// colour uniform, in a material of the kind "color_material".

#include <cstdint>
#include <string>

#include "ko/Allocator.h"
#include "pykov/FixedMaterialNode.h"

namespace pykov {

class ColorNode : public FixedMaterialNode {
public:
    // The material gets the uniform "color" (1, 0, 0).
    ColorNode(const char* name, const char* materialName);
    ~ColorNode() override = default;

    // The triangle list becomes indices.
    void setIndices(ko::vector<std::uint32_t> indices);
    // A new "color" uniform (r, g, b) takes the place of the material's.
    void setColor(float r, float g, float b);

    // The shared checks, then hands the geometry to the model node; "" on
    // success, else the problem text (nothing is handed over then).
    std::string build() override;
};

}  // namespace pykov
