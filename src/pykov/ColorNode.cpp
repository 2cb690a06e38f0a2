/*
 * Builds a coloured mesh node in a "color_material" whose format is four-component positions and
 * three-component normals; the constructor sets a red colour, and build checks before handing the
 * geometry over.
 */
#include "pykov/ColorNode.h"

#include "model/ClassRegistry.h"
#include "model/Texts.h"
#include "pykov/PropertyFactories.h"

namespace pykov {

namespace {

constexpr VertexFormatEntry kColorFormat[] = {{4, model::POSITION0}, {3, model::NORMAL0}};

}  // namespace

ColorNode::ColorNode(const char* name, const char* materialName)
    : FixedMaterialNode(name, materialName, "color_material", kColorFormat) {
    setColor(1.0f, 0.0f, 0.0f);
}

void ColorNode::setIndices(ko::vector<std::uint32_t> indices) {
    m_indices.values = std::move(indices);
}

void ColorNode::setColor(float r, float g, float b) {
    model::setProperty(m_material->getUniforms(),
                       createVec3fProperty(model::ClassRegistry::instance(), "color", osg::Vec3f(r, g, b)));
}

std::string ColorNode::build() {
    std::string problem = checkInput(kColorFormat, model::texts::kIndicesNotSet);
    // The geometry check runs only when the input check found nothing, so the first problem found
    // is returned.
    if (problem.empty()) problem = checkGeometry(kColorFormat);
    if (!problem.empty()) return problem;
    handOverGeometry();
    return {};
}

}  // namespace pykov
