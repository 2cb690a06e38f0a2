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

    // Built aside at their final sizes and then put in place, so that data
    // shared with another copy is read where it is instead of being copied
    // first, and a failed allocation leaves the node as it was.
    Vertices& vertices = node.getVertices();
    const auto n = static_cast<std::uint32_t>(vertices.getNumVertices());
    Vertices doubled;
    for (const auto& [id, attribute] : vertices) {
        const ko::vector<float>& from = attribute.data;
        ko::vector<float> data;
        data.reserve(2 * from.size());
        data.insert(data.end(), from.begin(), from.end());
        if (id == NORMAL0 || id == NORMAL1) {
            for (float f : from) data.push_back(-f);
        } else {
            data.insert(data.end(), from.begin(), from.end());
        }
        VertexAttribute& twin = doubled.attributes()[id];
        twin.data = std::move(data);
        twin.components = attribute.components;
    }

    const ko::vector<std::uint32_t>& from = indices.values;
    const std::size_t count = from.size();
    ko::vector<std::uint32_t> values;
    values.reserve(2 * count);
    values.insert(values.end(), from.begin(), from.end());
    for (std::size_t t = 0; t < count; t += 3) {
        const std::uint32_t a = from[t], b = from[t + 1], c = from[t + 2];
        values.push_back(a + n);
        values.push_back(c + n);
        values.push_back(b + n);
    }
    ko::CowVector<std::uint32_t> shared(std::move(values));
    vertices = std::move(doubled);
    indices.values.swap(shared);
}

}  // namespace model::utils
