// Combining render nodes before a model is written: the merge test and merge
// of plain render nodes, and the number node built from the digits of a number.

#include <cstring>

#include "ko/Exception.h"
#include "model/MergeRules.h"
#include "model/RenderNode.h"
#include "model/Texts.h"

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

// Whether part holds the same semantics with the same components as layout
// (what Vertices::append requires). Its attributes' data, in ascending id,
// go to out.
bool sameLayout(const Vertices& layout, const Vertices& part, const ko::vector<float>** out) {
    if (layout.size() != part.size()) return false;
    auto theirs = part.begin();
    for (const auto& [id, attr] : layout) {
        if (theirs->first != id || theirs->second.components != attr.components) return false;
        *out++ = &theirs->second.data.get();
        ++theirs;
    }
    return true;
}

// Four-component positions of link 0 (their fourth component rounds to 0)
// get link as their fourth component.
void relinkFromZero(float* positions, std::size_t count, float link) {
    for (std::size_t i = 0; i < count; ++i) {
        if (toLinkNumber(positions[i * 4 + 3]) == 0) positions[i * 4 + 3] = link;
    }
}

}  // namespace

bool RenderNode::canMergeWith(const RenderNode& other, MergeStats& stats) const {
    if (&other == this || other.getNumParents() != 1 || getNumParents() != 1) return false;
    const MaterialPtr& material = getMaterial();
    if (material.get() != other.getMaterial().get()) {
        ++stats.materials;
        return false;
    }
    if (!material) KO_THROW(texts::kMaterialNotSet);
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

    // Every node is checked, in list order, before any geometry is copied:
    // its link is looked up, then its vertex layout and its primitive type
    // are compared with the first node's. The data of each node's attributes
    // is noted on the way (null for a node without vertices), and the sizes
    // of the merged attributes and index list are summed.
    const RenderNode& first = *nodes.front();
    const Vertices& firstVertices = first.getVertices();
    const std::uint32_t type = first.getIndices().type;
    const std::size_t count = nodes.size();
    const std::size_t numAttributes = firstVertices.size();
    MergedLinks<RenderLink> links;
    const RenderLink& link0 = firstLink(first);
    links.findOrAdd(link0.control.get(), link0, sameLink);
    const bool linkNumbers = hasLinkNumbers(firstVertices);
    ko::vector<std::uint32_t> linkOf(count, 0);
    ko::vector<const ko::vector<float>*> sources(numAttributes * count, nullptr);
    ko::vector<std::size_t> floats(numAttributes, 0);
    std::size_t indexCount = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const RenderNode& node = *nodes[n];
        if (n != 0) {
            const RenderLink& link = firstLink(node);
            const std::uint32_t k = links.findOrAdd(link.control.get(), link, sameLink);
            if (k != 0 && !linkNumbers)
                KO_THROW("Render nodes on different links can't be merged without link numbers in POSITION0.");
            linkOf[n] = k;
        }
        const Vertices& part = node.getVertices();
        const ko::vector<float>** data = sources.data() + n * numAttributes;
        if (!part.empty()) {
            if (!sameLayout(firstVertices, part, data)) KO_THROW("Merged render nodes have different vertex attributes.");
            for (std::size_t a = 0; a < numAttributes; ++a) floats[a] += data[a]->size();
        }
        if (node.getIndices().type != type) KO_THROW("Merged render nodes have different primitive types.");
        indexCount += node.getIndices().values.size();
    }
    const MaterialPtr& material = first.getMaterial();
    if (!material || !firstVertices.matchesFormat(material->vertexFormat))
        KO_THROW("Merged render nodes don't match their material.");

    // The merged attributes and index list are sized once; then each node's
    // data is appended in list order, once. The vertices of the further nodes
    // whose link number rounds to 0 take the number of their node's link
    // (written as exactly that value, also when it is 0); the first node's
    // vertices keep theirs as they are. A node's index values are shifted by
    // the vertex count before its vertices, counted as getNumVertices()
    // counts: the floats of the lowest attribute over its components.
    Vertices vertices;
    ko::vector<ko::vector<float>*> targets;
    targets.reserve(numAttributes);
    for (const auto& [id, attr] : firstVertices) {
        VertexAttribute& out = vertices.attributes().emplace_hint(vertices.end(), id, VertexAttribute())->second;
        out.components = attr.components;
        out.data.reserve(floats[targets.size()]);
        targets.push_back(&out.data.edit());
    }
    Indices indices;
    indices.type = type;
    indices.values.reserve(indexCount);
    ko::vector<std::uint32_t>& values = indices.values.edit();
    // POSITION0 is the lowest semantic: when present it is the first attribute.
    const std::uint32_t lowestComponents = numAttributes ? firstVertices.begin()->second.components : 0;
    std::uint64_t lowestFloats = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const auto offset = static_cast<std::uint32_t>(lowestComponents ? lowestFloats / lowestComponents : 0);
        const ko::vector<std::uint32_t>& src = nodes[n]->getIndices().values;
        const std::size_t start = values.size();
        values.insert(values.end(), src.begin(), src.end());
        std::uint32_t* p = values.data() + start;
        for (std::size_t i = 0; i < src.size(); ++i) p[i] += offset;

        const ko::vector<float>* const* data = sources.data() + n * numAttributes;
        if (numAttributes == 0 || !data[0]) continue;
        for (std::size_t a = 0; a < numAttributes; ++a) {
            ko::vector<float>& out = *targets[a];
            const std::size_t at = out.size();
            out.insert(out.end(), data[a]->begin(), data[a]->end());
            if (a == 0 && linkNumbers && n != 0)
                relinkFromZero(out.data() + at, data[a]->size() / 4, static_cast<float>(linkOf[n]));
        }
        lowestFloats += data[0]->size();
    }

    RenderNodePtr merged = createRenderNode(ClassRegistry::instance());
    if (!merged) KO_THROW(texts::kCantCreateRenderNode);
    merged->setMaterial(material);
    // The vertices fit the material (tested above): geometry and links are
    // taken over rather than copied once more.
    merged->takeGeometry(std::move(vertices), std::move(indices));
    merged->m_links = std::move(links.links());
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
