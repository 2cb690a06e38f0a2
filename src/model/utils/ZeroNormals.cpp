/*
 * Implements the zero-normal check. findZeroNormals walks the root's render-node list once,
 * skipping null and repeated nodes, and asks hasZeroNormal of each one. zeroNormalsMessage joins
 * the names it collects into the error text.
 */
#include "model/utils/ZeroNormals.h"

namespace model::utils {

namespace {

bool hasZeroNormal(const BaseMeshRenderNode& node) {
    const VertexAttribute* normals = node.getVertices().find(NORMAL0);
    if (!normals || normals->components != 3) return false;
    const ko::vector<float>& n = normals->data;
    // Steps by whole triples; the i + 2 bound skips a trailing partial triple, so data whose
    // length is not a multiple of 3 is never read past its end.
    for (std::size_t i = 0; i + 2 < n.size(); i += 3) {
        const float squared = n[i] * n[i] + n[i + 1] * n[i + 1] + n[i + 2] * n[i + 2];
        if (static_cast<double>(squared) < 1e-4) return true;
    }
    return false;
}

}  // namespace

ko::vector<ko::string> findZeroNormals(RootNode* root) {
    ko::vector<ko::string> names;
    ko::unordered_set<const BaseMeshRenderNode*> seen;
    for (const ObjectPtr<BaseMeshRenderNode>& node : root->getMeshRenderNodes()) {
        if (node && seen.insert(node.get()).second && hasZeroNormal(*node)) names.push_back(node->getName());
    }
    return names;
}

ko::string zeroNormalsMessage(const ko::vector<ko::string>& names) {
    ko::string text = "Nodes having zero normals: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    return text;
}

}  // namespace model::utils
