/*
 * Builds a generation-20 file from a root node. writeBytes checks the root and each connector,
 * then pairs every connector with its parent 0 as its control. writeModel writes the TRTR section
 * first, because writing node records fills the data block through this writer's blob methods.
 * Only then is the block's size final, so the 92-byte head can be built. The file is assembled as
 * head, block pieces and section, and a writer serves only one save.
 */
#include "model/io/kov20/ClassWriter20.h"

#include <cstring>

#include "ko/Exception.h"
#include "model/Connector.h"
#include "model/RootNode.h"
#include "model/Texts.h"

namespace model {

namespace {

// The 92 bytes before the data block: "KOV2", four zero bytes, the header
// (argument-handle count, the three boxes), "BUFF" and the block's size.
constexpr std::size_t kHeadSize = 92;

// Stores the value little-endian whatever the host's byte order; 0x01020304 becomes bytes 04 03 02
// 01.
char* putU32(char* at, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    std::memcpy(at, b, 4);
    return at + 4;
}

// Writes the minimum corner, then the maximum, as six floats copied as they are in memory.
char* putBox(char* at, const BoundingBox& box) {
    const float f[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
    std::memcpy(at, f, sizeof f);
    return at + sizeof f;
}

// Writes only the four letters, leaving out the literal's closing NUL.
void writeTag(io::IBinaryFileW& out, const char (&tag)[5]) {
    out.write(tag, 4);
}

}  // namespace

ClassWriter20::ClassWriter20() : m_nodeWriter(*this), m_propertyWriter(*this) {}

ClassWriter20::~ClassWriter20() = default;

std::uint32_t ClassWriter20::storeName(const char* text) {
    // A null text is stored like an empty one, as a single NUL byte.
    if (!text) text = "";
    return storeBlob(text, std::strlen(text) + 1);
}

void ClassWriter20::write(const RootNode& root, ko::vector<char>& out) {
    FileBytes bytes;
    writeBytes(root, bytes);
    bytes.copyTo(out);
}

void ClassWriter20::writeBytes(const RootNode& root, FileBytes& out) {
    if (!root.root) KO_THROW(texts::kRootNotSet);
    ko::vector<ConnectorControl20> connectors;
    connectors.reserve(root.connectors.size());
    for (const ObjectPtr<Connector>& c : root.connectors) {
        if (!c) KO_THROW("Connector isn't set.");
        const NodePtr control = c->getParent(0);
        connectors.push_back({c.get(), control.get(), c->getName().c_str()});
    }
    writeModel(root.calcNumHandles(), root.boundingBox, root.userBox, root.lightBox, root.root.get(), connectors, out);
}

void ClassWriter20::writeModel(std::uint32_t numHandles, const BoundingBox& boundingBox, const BoundingBox& userBox,
                               const BoundingBox& lightBox, const Node* treeRoot,
                               const ko::vector<ConnectorControl20>& connectors, FileBytes& out) {
    // The blob, section and index lists keep what earlier writes put in them, so a second call
    // would mix two models.
    if (m_used) KO_THROW("A generation-20 writer serves one save.");
    m_used = true;

    // The section and the data block first; the bytes before the block
    // depend only on the model and the block's final size.
    writeConnectors(treeRoot, connectors);

    // The head is 4 "KOV2" + 4 zero + 4 count + 3×24 boxes + 4 "BUFF" + 4 size = 92 bytes.
    char head[kHeadSize];
    char* at = head;
    std::memcpy(at, "KOV2", 4);
    at = putU32(at + 4, 0);
    at = putU32(at, numHandles);
    at = putBox(at, boundingBox);
    at = putBox(at, userBox);
    at = putBox(at, lightBox);
    std::memcpy(at, "BUFF", 4);
    // The block's size fits in u32, because append throws before the block passes 4 GiB.
    putU32(at + 4, m_blob.size());

    // Built apart from out, so a throw before the end leaves out unchanged.
    FileBytes file;
    file.append(head, kHeadSize);
    m_blob.moveTo(file);
    file.adopt(m_section.takeBytes());
    out = std::move(file);
}

void ClassWriter20::writeConnectors(const Node* treeRoot, const ko::vector<ConnectorControl20>& connectors) {
    const WriterTrees20 trees = prepareTrees(treeRoot, connectors);
    writeTrees(trees.restRoot, trees.visibilityRoot,
               [&trees](const Node* node) { return trees.isConnectorAnchor(node); });
    // Each link adds its record, then the number of element 0 in the visibility tree and of
    // element 1 in the rest tree.
    for (const ConnectorLink& link : trees.links) {
        std::get<2>(link)->accept(m_nodeWriter);
        m_section.write_u32(getNodeIndex(m_visibilityList, std::get<0>(link).get()));
        m_section.write_u32(getNodeIndex(m_restList, std::get<1>(link).get()));
    }
}

void ClassWriter20::writeTrees(const NodePtr& restRoot, const NodePtr& visibilityRoot,
                               const std::function<bool(const Node*)>& isAnchor) {
    writeTag(m_section, "TRTR");
    m_section.write_u64(0);
    // Both lists stay in members because the connector records look them up after both trees are
    // written.
    m_restList = buildIndexList(restRoot, isAnchor);
    writeTree(m_restList);
    m_visibilityList = buildIndexList(visibilityRoot, isAnchor);
    writeTree(m_visibilityList);
}

void ClassWriter20::writeTree(const NodeIndexList20& list) {
    m_section.write_u32(list.size());
    for (const NodeIndexEntry20& entry : list.entries()) entry.node->accept(m_nodeWriter);
    // Every record comes first, then one line per node: its index, its child count, its children's
    // indices. For node 3 with children 4 and 7 the line is {3, 2, 4, 7}. The 0 holds the count's
    // place until the children are counted.
    ko::vector<std::uint32_t> line;
    for (const NodeIndexEntry20& entry : list.entries()) {
        line.clear();
        line.push_back(static_cast<std::uint32_t>(entry.index));
        line.push_back(0);
        for (const Node* c = entry.node->firstChild.get(); c; c = c->nextSibling.get())
            line.push_back(static_cast<std::uint32_t>(list.indexOf(c)));
        line[1] = static_cast<std::uint32_t>(line.size() - 2);
        m_section.write(line.data(), line.size() * sizeof(std::uint32_t));
    }
}

}  // namespace model
