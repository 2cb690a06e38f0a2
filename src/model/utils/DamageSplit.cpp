/*
 * Splits one render node by damage value. Each triangle goes to GroupTriangleByDamageArgument,
 * which files it in a DamageGroups list under its corners' common value. Each resulting list then
 * becomes a new render node with its own extracted and renumbered vertices, a shared material
 * copy, and the value as its link value.
 */
#include "model/utils/DamageSplit.h"

#include <utility>

#include "ko/Exception.h"
#include "model/ClassRegistry.h"
#include "model/Texts.h"
#include "model/VertexGeometry.h"
#include "model/utils/DamageGroups.h"
#include "model/utils/WeldVertices.h"

namespace model {

namespace {

// The per-triangle step of the split. The damage value of a vertex is the
// first COLOR2 component, truncated (truncateToInt32). A triangle whose three
// corners carry the same value joins that value's group; one with different
// values joins none and is counted as mixed; without COLOR2 nothing happens.
struct GroupTriangleByDamageArgument {
    utils::DamageGroups* groups;
    const Vertices* vertices;

    void operator()(unsigned a, unsigned b, unsigned c) const;
};

void GroupTriangleByDamageArgument::operator()(unsigned a, unsigned b, unsigned c) const {
    const VertexAttribute* damage = vertices->find(COLOR2);
    // This is checked for every triangle, so a node without COLOR2 leaves groups empty and the
    // split returns no nodes.
    if (!damage) return;
    const std::int32_t da = truncateToInt32(vertexAt(*damage, a, 1)[0]);
    const std::int32_t db = truncateToInt32(vertexAt(*damage, b, 1)[0]);
    const std::int32_t dc = truncateToInt32(vertexAt(*damage, c, 1)[0]);
    // Corner values 3, 3 and 4, for example, count one mixed triangle and join no group.
    if (da != db || da != dc) {
        ++groups->mixedTriangles;
        return;
    }
    ko::vector<std::uint32_t>& values = (*groups)[da].values.edit();
    values.push_back(a);
    values.push_back(b);
    values.push_back(c);
}

}  // namespace

DamageSplit splitRenderNodeByDamageArgument(const RenderNode& node) {
    DamageSplit split;
    if (node.getNumParents() != 1) return split;
    const Vertices& vertices = node.getVertices();
    const Indices& indices = node.getIndices();
    if (indices.type != PRIMITIVE_TRIANGLE_LIST) return split;

    utils::DamageGroups groups;
    const GroupTriangleByDamageArgument group{&groups, &vertices};
    const ko::vector<std::uint32_t>& corners = indices.values;
    // The test t + 2 < size keeps each step inside the list, so one or two trailing corners that
    // make no full triangle are left out.
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) group(corners[t], corners[t + 1], corners[t + 2]);
    split.mixedTriangles = groups.mixedTriangles;
    // Groups are empty when no triangle had three equal corner values, or there was no COLOR2, so
    // the material check below is not reached.
    if (groups.empty()) return split;

    if (!node.getMaterial()) KO_THROW(texts::kMaterialNotSet);
    MaterialPtr material(new PropertiesSet(*node.getMaterial()));
    // The parts carry no COLOR2, so the shared material's vertex format drops it too.
    material->vertexFormat[COLOR2] = 0;
    const NodePtr parent = node.getParent(0);

    split.nodes.reserve(groups.size());
    for (auto& [value, groupIndices] : groups) {
        RenderNodePtr part = createRenderNode(ClassRegistry::instance());
        if (!part) KO_THROW(texts::kCantCreateRenderNode);
        part->setMaterial(material);
        Vertices partVertices = Vertices::extractReferenced(groupIndices, vertices);
        partVertices.attributes().erase(COLOR2);
        utils::removeUnreferencedVertices(partVertices, groupIndices);
        part->addGeometry(std::move(partVertices), std::move(groupIndices));
        part->setParent(0, parent);
        part->setLinkValue(0, value);
        split.nodes.push_back(std::move(part));
    }
    return split;
}

}  // namespace model
