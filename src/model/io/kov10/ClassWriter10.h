#pragma once
// The generation-10 model file writer.
//
// Layout: "KOV", u16 10, u32 N and the N-byte string table, u64 0, the root
// record, u32 T and the T transform-tree records in pre-order, T u32 parent
// indices (0xFFFFFFFF for the tree's root), then u32 C and the C non-empty
// leaf categories in the order "CONNECTORS", "SHELL_NODES", "LIGHT_NODES",
// "RENDER_NODES": each a string reference to its name, u32 K and K records.
// The string table is complete only at the end; the memory file's inserting
// writes put it in at offset 5, which moves no more than the head of the
// root record.

#include <cstdint>

#include "ko/Allocator.h"
#include "model/io/IClassWriter.h"
#include "model/io/kov10/MemBinaryFileW.h"
#include "model/io/kov10/NodeWriter10.h"

namespace io {
class IBinaryFileW;
}

namespace model {

class ClassWriter10 : public IClassWriter {
public:
    ClassWriter10() : m_nodeWriter(m_file, m_nodeIndices) {}
    ClassWriter10(const ClassWriter10&) = delete;
    ClassWriter10& operator=(const ClassWriter10&) = delete;
    ~ClassWriter10() override = default;

    // Rebuilds the model's material list (the only change made to the
    // model besides what the material records do) and writes the file. A
    // model without a transform tree, or a second model given to the same
    // writer, throws ko::ExtException.
    void write(const RootNode& root, ko::vector<char>& out) override;
    // The file as the memory file's blocks, handed over without a copy; the
    // large vertex streams and index lists are made from the model when the
    // blocks are put out.
    void writeBytes(const RootNode& root, FileBytes& out) override;
    std::uint16_t getVersion() const override { return 10; }

    // Writes the record of every node of the tree, in pre-order.
    void saveTransformNodes(const Node* treeRoot);

private:
    NodeIndexMap m_nodeIndices;
    MemBinaryFileW m_file;
    NodeWriter10 m_nodeWriter;
    bool m_used = false;
};

// Numbers the nodes of a tree in pre-order, from 0.
NodeIndexMap calcNumTransformNodes(const Node* treeRoot);

// For every node of the tree in pre-order, the u32 number of its parent, or
// 0xFFFFFFFF for the tree's root.
void saveTransformNodesConnections(const Node* treeRoot, const NodeIndexMap& nodeIndices, io::IBinaryFileW& file);

}  // namespace model
