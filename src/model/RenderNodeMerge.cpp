// Combining render nodes before a model is written: the merge test and merge
// of plain render nodes, and the number node built from the digits of a number.

#include <cstring>

#include "ko/Exception.h"
#include "model/MergeRules.h"
#include "model/RenderNode.h"

namespace model {

namespace {

// Whether POSITION0 carries the link number of each vertex in a fourth component.
bool hasLinkNumbers(const Vertices& vertices) {
    const VertexAttribute* pos = vertices.find(POSITION0);
    return pos && pos->components == 4;
}

// The same control node object, the same value, and bitwise equal boxes.
bool sameLink(const RenderLink& a, const RenderLink& b) {
    return a.control.get() == b.control.get() && a.value == b.value &&
           std::memcmp(&a.box, &b.box, sizeof(BoundingBox)) == 0;
}

const RenderLink& firstLink(const RenderNode& node) {
    const RenderLinks& links = node.getLinks();
    if (links.empty()) throwInvalidSubscript();
    return links.front();
}

}  // namespace

bool RenderNode::canMergeWith(const RenderNode& other, MergeStats& stats) const {
    if (&other == this || other.getNumParents() != 1 || getNumParents() != 1) return false;
    const MaterialPtr& material = getMaterial();
    if (material.get() != other.getMaterial().get()) {
        ++stats.materials;
        return false;
    }
    if (!material) KO_THROW("Material of render node isn't set.");
    if (material->blending == 1) {
        ++stats.blocked;
        return false;
    }
    if (!PropertyList::equalProperties(getProperties(), other.getProperties())) {
        ++stats.properties;
        return false;
    }
    const std::uint32_t type = getIndices().type;
    if ((type != 1 && type != PRIMITIVE_TRIANGLE_LIST) || other.getIndices().type != type) {
        ++stats.indexType;
        return false;
    }
    // Without link numbers every vertex belongs to every link: nodes on
    // different links cannot share one vertex list.
    if (!hasLinkNumbers(getVertices()) && !sameLink(m_links.front(), other.getLinks().front())) {
        ++stats.blocked;
        return false;
    }
    const Node* a = m_links.front().control.get();
    if (findBillboardParent(a)) {
        ++stats.blocked;
        return false;
    }
    return passesAncestorRules(a, other.getParent(0).get(), stats);
}

RenderNodePtr RenderNode::merge(const ko::vector<RenderNodePtr>& nodes) {
    if (nodes.size() == 1) return nodes.front();
    if (nodes.empty()) throwInvalidSubscript();
    for (const RenderNodePtr& node : nodes) {
        if (!node) throw std::invalid_argument("merge: a node of the list is null");
    }

    const RenderNode& first = *nodes.front();
    Vertices vertices(first.getVertices());
    Indices indices(first.getIndices());
    MergedLinks<RenderLink> links;
    const RenderLink& link0 = firstLink(first);
    links.findOrAdd(link0.control.get(), link0, sameLink);
    const bool linkNumbers = hasLinkNumbers(vertices);

    for (std::size_t n = 1; n < nodes.size(); ++n) {
        const RenderNode& node = *nodes[n];
        const RenderLink& link = firstLink(node);
        const std::uint32_t k = links.findOrAdd(link.control.get(), link, sameLink);
        if (k != 0 && !linkNumbers)
            KO_THROW("Render nodes on different links can't be merged without link numbers in POSITION0.");
        const auto offset = static_cast<std::uint32_t>(vertices.getNumVertices());
        Vertices part(node.getVertices());
        part.relinkPositions(0, static_cast<std::int32_t>(k));
        if (!part.empty() && !vertices.append(part)) KO_THROW("Merged render nodes have different vertex attributes.");
        if (!indices.append(offset, node.getIndices())) KO_THROW("Merged render nodes have different primitive types.");
    }

    const MaterialPtr& material = first.getMaterial();
    if (!material || !vertices.matchesFormat(material->vertexFormat))
        KO_THROW("Merged render nodes don't match their material.");
    RenderNodePtr merged = createRenderNode(ClassRegistry::instance());
    if (!merged) KO_THROW("Can't create model::RenderNode.");
    merged->setMaterial(material);
    merged->setGeometry(vertices, indices, links.links());
    merged->setRoot(first.getRoot());
    return merged;
}

bool NumberNode::setDigits(const ko::vector<RenderNodePtr>& digits, const NumberControls& controls) {
    // Everything is tested before anything changes.
    if (digits.empty() || digits.size() > 8 || controls.size() != digits.size()) return false;
    for (const RenderNodePtr& digit : digits) {
        if (!digit) return false;
    }
    const RenderNode& first = *digits.front();
    if (first.getLinks().empty()) throw std::out_of_range("Call front() on empty vector.");
    const RenderLink& link0 = first.getLinks().front();
    const MaterialPtr& material = first.getMaterial();
    if (!material || material->vertexFormat[COLOR1] != 0) return false;
    const std::uint32_t type = getIndices().type;
    for (const RenderNodePtr& digit : digits) {
        if (digit->getLinks().size() != 1 || digit->getLinks().front().control.get() != link0.control.get() ||
            digit->getMaterial().get() != material.get())
            return false;
        if (digit->getIndices().type != type) return false;
        const Vertices& v = digit->getVertices();
        if (!v.empty() && !v.matchesFormat(material->vertexFormat)) return false;
    }
    if (getLinks().size() != 1) return false;

    // Built aside, committed at the end.
    MaterialPtr numberMaterial(new PropertiesSet(*material));
    numberMaterial->vertexFormat[COLOR1] = 1;
    Vertices vertices(numberMaterial->vertexFormat);
    Indices indices;
    indices.type = type;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const RenderNode& digit = *digits[i];
        indices.append(static_cast<std::uint32_t>(vertices.getNumVertices()), digit.getIndices());
        if (digit.getVertices().empty()) continue;
        Vertices part(digit.getVertices());
        const std::uint64_t count = part.getNumVertices();
        VertexAttribute& digitNumber = part.attributes()[COLOR1];
        digitNumber.components = 1;
        digitNumber.data.assign(count, static_cast<float>(i));
        vertices.append(part);
    }
    // The digits replace whatever the node held, control records included.
    ko::vector<NumberControls> controlLists(1, controls);

    getControls() = std::move(controlLists);
    RenderLink& link = getLinks().front();
    link.control = link0.control;
    link.value = link0.value;
    link.box = link0.box;
    getVertices() = std::move(vertices);
    getIndices() = std::move(indices);
    setMaterial(std::move(numberMaterial));
    return true;
}

}  // namespace model
