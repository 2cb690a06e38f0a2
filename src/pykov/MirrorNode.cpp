/*
 * Builds a textured mirror render node on the fixed-material base. The setters fill coordinates,
 * indices and texture name, and build checks them in order before handing the geometry over and
 * setting the texture, which reaches the material only on success.
 */
#include "pykov/MirrorNode.h"

#include "model/ClassRegistry.h"
#include "pykov/PropertyFactories.h"

namespace pykov {

namespace {

// Channel layout shared by the input check and the geometry check in build.
constexpr VertexFormatEntry kMirrorFormat[] = {{4, model::POSITION0}, {3, model::NORMAL0}, {2, model::TEXCOORD0}};

}  // namespace

MirrorNode::MirrorNode(const char* name, const char* materialName)
    : FixedMaterialNode(name, materialName, "mirror_material", kMirrorFormat) {
    model::setProperty(m_material->getUniforms(),
                       createVec3fProperty(model::ClassRegistry::instance(), "color", osg::Vec3f(1.0f, 0.0f, 0.0f)));
    m_material->texCoordChannels[0] = 0;
}

void MirrorNode::setTextureCoordinates(ko::vector<float> coordinates) {
    attribute(model::TEXCOORD0).data = std::move(coordinates);
}

void MirrorNode::setIndices(const std::vector<std::uint32_t>& indices) {
    m_indices.values.assign(indices.begin(), indices.end());
}

void MirrorNode::setTexture(const char* name) {
    m_texture = name ? name : "";
}

std::string MirrorNode::build() {
    std::string problem = checkInput(kMirrorFormat, "Indices are empty.");
    // Runs only once the shared input checks pass, so their problem is reported first.
    if (problem.empty() && m_texture.empty()) problem = "Texture aren't set.";
    if (problem.empty()) problem = checkGeometry(kMirrorFormat);
    if (!problem.empty()) return problem;
    handOverGeometry();
    m_material->setTexture(0, model::Texture(m_texture.c_str()));
    return {};
}

}  // namespace pykov
