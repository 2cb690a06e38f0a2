#include "model/utils/BackFaces.h"

#include "ko/Allocator.h"

namespace model::utils {

void makeDoubleSided(RootNode* root) {
    ko::unordered_set<const BaseRenderNode*> seen;
    for (const ObjectPtr<BaseRenderNode>& node : root->renderNodes) {
        auto* mesh = dynamic_cast<BaseMeshRenderNode*>(node.get());
        if (!mesh || !mesh->getMaterial() || mesh->getMaterial()->oneSided != 0) continue;
        if (seen.insert(mesh).second) addBackFaces(*mesh);
    }
}

void addBackFaces(BaseMeshRenderNode& node) {
    Indices& indices = node.getIndices();
    if (indices.type != PRIMITIVE_TRIANGLE_LIST) return;
    if (indices.values.size() % 3 != 0) throwInvalidSubscript();

    Vertices& vertices = node.getVertices();
    const auto n = static_cast<std::uint32_t>(vertices.getNumVertices());
    Vertices back(vertices);
    for (const VertexSemantic normal : {NORMAL0, NORMAL1}) {
        if (VertexAttribute* attribute = back.find(normal)) {
            for (float& f : attribute->data) f = -f;
        }
    }

    ko::vector<std::uint32_t>& values = indices.values;
    const std::size_t count = values.size();
    values.reserve(2 * count);
    for (std::size_t t = 0; t < count; t += 3) {
        const std::uint32_t a = values[t], b = values[t + 1], c = values[t + 2];
        values.push_back(a + n);
        values.push_back(c + n);
        values.push_back(b + n);
    }
    vertices.append(back);
}

}  // namespace model::utils
