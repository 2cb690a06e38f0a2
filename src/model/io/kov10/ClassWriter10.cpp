#include "model/io/kov10/ClassWriter10.h"

#include "ko/Exception.h"
#include "model/Node.h"
#include "model/RootNode.h"

namespace model {

namespace {

constexpr std::uint64_t kStringTableOffset = 5;  // after "KOV" and the u16 version

// One leaf category: its name, the count and the records, when the list is not empty.
template <class List>
void writeCategory(MemBinaryFileW& file, NodeWriter10& writer, const char* name, const List& nodes) {
    if (nodes.empty()) return;
    file.write_string(name);
    file.write_u32(nodes.size());
    for (const auto& node : nodes) node->accept(writer);
}

}  // namespace

NodeIndexMap calcNumTransformNodes(const Node* treeRoot) {
    NodeIndexMap indices;
    int next = 0;
    traverseNodes(treeRoot, [&](const Node* node) {
        indices.emplace(node, next++);
        return true;
    });
    return indices;
}

void saveTransformNodesConnections(const Node* treeRoot, const NodeIndexMap& nodeIndices, io::IBinaryFileW& file) {
    traverseNodes(treeRoot, [&](const Node* node) {
        const Node* parent = node->parent.get();
        // The tree's root gets no parent even when it hangs below another node.
        file.write_u32(node == treeRoot || !parent ? 0xFFFFFFFFu : static_cast<std::uint32_t>(nodeIndices.at(parent)));
        return true;
    });
}

void ClassWriter10::saveTransformNodes(const Node* treeRoot) {
    traverseNodes(treeRoot, [&](const Node* node) {
        node->accept(m_nodeWriter);
        return true;
    });
}

void ClassWriter10::write(const RootNode& root, ko::vector<char>& out) {
    FileBytes bytes;
    writeBytes(root, bytes);
    bytes.copyTo(out);
}

void ClassWriter10::writeBytes(const RootNode& root, FileBytes& out) {
    // The memory file and its string pool serve one model.
    if (m_used) KO_THROW("A class writer writes one model only.");
    const Node* treeRoot = root.root.get();
    if (!treeRoot) KO_THROW("Transform tree root isn't set.");
    m_used = true;

    // Material indices of the render records refer to the rebuilt list.
    const_cast<RootNode&>(root).collectMaterials();
    m_nodeIndices = calcNumTransformNodes(treeRoot);
    m_nodeWriter.setModel(&root);

    m_file.write("KOV", 3);
    m_file.write_u16(getVersion());
    m_file.write_u64(0);

    root.accept(m_nodeWriter);

    m_file.write_u32(m_nodeIndices.size());
    saveTransformNodes(treeRoot);
    saveTransformNodesConnections(treeRoot, m_nodeIndices, m_file);

    const std::uint32_t categories = !root.connectors.empty() + !root.shellNodes.empty() + !root.lights.empty() +
                                     !root.renderNodes.empty();
    m_file.write_u32(categories);
    writeCategory(m_file, m_nodeWriter, "CONNECTORS", root.connectors);
    writeCategory(m_file, m_nodeWriter, "SHELL_NODES", root.shellNodes);
    writeCategory(m_file, m_nodeWriter, "LIGHT_NODES", root.lights);
    writeCategory(m_file, m_nodeWriter, "RENDER_NODES", root.renderNodes);

    // The size and the table go in at offset 5.
    const ko::vector<std::uint8_t> table = m_file.strings().flatten();
    if (table.size() > 0xFFFFFFFFu) KO_THROW("String table is too large.");
    m_file.seek(kStringTableOffset);
    m_file.write_u32(table.size());
    m_file.write(table.data(), table.size());

    out = m_file.takeBytes();
}

}  // namespace model
