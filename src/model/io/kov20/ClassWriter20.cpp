#include "model/io/kov20/ClassWriter20.h"

#include <cstring>

#include "ko/Exception.h"
#include "model/Connector.h"
#include "model/RootNode.h"
#include "model/Texts.h"

namespace model {

namespace {

void writeBox(kovfs::IFile& out, const BoundingBox& box) {
    const float f[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
    out.write(f, sizeof f);
}

void writeTag(kovfs::IFile& out, const char (&tag)[5]) {
    out.write(tag, 4);
}

}  // namespace

ClassWriter20::ClassWriter20()
    : m_nodeWriter(*this), m_output("kovfs::MemWriter"), m_propertyWriter(*this), m_section("kovfs::MemWriter") {}

ClassWriter20::~ClassWriter20() {
    m_section.close();
    m_output.close();
}

std::uint32_t ClassWriter20::storeName(const char* text) {
    if (!text) text = "";
    return storeBlob(text, std::strlen(text) + 1);
}

void ClassWriter20::write(const RootNode& root, ko::vector<char>& out) {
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
                               const ko::vector<ConnectorControl20>& connectors, ko::vector<char>& out) {
    if (m_output.size() != 0 || m_section.size() != 0) KO_THROW("A generation-20 writer serves one save.");
    writeTag(m_output, "KOV2");
    m_output.write_u32(0);
    m_output.write_u32(numHandles);
    writeBox(m_output, boundingBox);
    writeBox(m_output, userBox);
    writeBox(m_output, lightBox);

    writeConnectors(treeRoot, connectors);

    writeTag(m_output, "BUFF");
    m_output.write_u32(m_blob.size());
    m_output.write(m_blob.bytes().data(), m_blob.bytes().size());
    const kovfs::BufferPtr<> section = m_section.get_buffer();
    if (section) m_output.write(section->data(), section->size());

    const kovfs::BufferPtr<> file = m_output.get_buffer();
    const auto* bytes = reinterpret_cast<const char*>(file->data());
    out.assign(bytes, bytes + file->size());
}

void ClassWriter20::writeConnectors(const Node* treeRoot, const ko::vector<ConnectorControl20>& connectors) {
    const WriterTrees20 trees = prepareTrees(treeRoot, connectors);
    writeTrees(trees.restRoot, trees.visibilityRoot,
               [&trees](const Node* node) { return trees.isConnectorAnchor(node); });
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
    m_restList = buildIndexList(restRoot, isAnchor);
    writeTree(m_restList);
    m_visibilityList = buildIndexList(visibilityRoot, isAnchor);
    writeTree(m_visibilityList);
}

void ClassWriter20::writeTree(const NodeIndexList20& list) {
    m_section.write_u32(list.size());
    for (const NodeIndexEntry20& entry : list.entries()) entry.node->accept(m_nodeWriter);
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
