#pragma once
// The writer of file generation 20: "KOV2", the header (argument-handle
// count and the three boxes), the data block "BUFF" that holds every name,
// string value and key array, and the "TRTR" section with the rest tree, the
// visibility tree and the connector records. Render, shell and light nodes,
// materials and geometry are not part of this generation.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "model/BoundingBox.h"
#include "model/io/FileBytesWriter.h"
#include "model/io/IClassWriter.h"
#include "model/io/kov20/DataBlob20.h"
#include "model/io/kov20/NodeIndexList20.h"
#include "model/io/kov20/NodeWriter20.h"
#include "model/io/kov20/PropertyWriter20.h"
#include "model/io/kov20/WriterTrees20.h"

namespace model {

class ClassWriter20 final : public IClassWriter {
public:
    ClassWriter20();
    ~ClassWriter20() override;
    ClassWriter20(const ClassWriter20&) = delete;
    ClassWriter20& operator=(const ClassWriter20&) = delete;

    void write(const RootNode& root, ko::vector<char>& out) override;
    // The file as the header's block, the data block's bytes and the
    // section's blocks, none of them copied.
    void writeBytes(const RootNode& root, FileBytes& out) override;
    std::uint16_t getVersion() const override { return 20; }

    // Where the records go.
    io::IBinaryFileW& output() noexcept { return m_section; }
    PropertyWriter20& propertyWriter() noexcept { return m_propertyWriter; }

    std::uint32_t appendBlob(const void* bytes, std::size_t n) { return m_blob.append(bytes, n); }
    std::uint32_t storeBlob(const void* bytes, std::size_t n) { return m_blob.store(bytes, n); }
    // The text up to its first NUL, with one NUL, shared through storeBlob.
    std::uint32_t storeName(const char* text);
    std::uint32_t storeString(const ko::string& text) { return storeName(text.c_str()); }

    // A key track: the times (as floats) and the values (N floats per key,
    // filled by fill(key, floats)) are appended to the data block; the record
    // holds u32 count, u32 offset of the times, u32 offset of the values.
    template <std::size_t N, class Keys, class Fill>
    void writeKeyTrack(const Keys& keys, Fill&& fill) {
        const std::size_t n = keys.size();
        m_scratch.resize(n * N);
        for (std::size_t i = 0; i < n; ++i) m_scratch[i] = static_cast<float>(keys[i].time);
        const std::uint32_t times = appendBlob(m_scratch.data(), n * sizeof(float));
        for (std::size_t i = 0; i < n; ++i) fill(keys[i], m_scratch.data() + i * N);
        const std::uint32_t values = appendBlob(m_scratch.data(), n * N * sizeof(float));
        m_section.write_u32(n);
        m_section.write_u32(times);
        m_section.write_u32(values);
    }

private:
    // The whole file of a model given by its parts: argument-handle count,
    // the bounding, user and light boxes, the transform tree and the
    // connectors. out is written only when the file is complete.
    void writeModel(std::uint32_t numHandles, const BoundingBox& boundingBox, const BoundingBox& userBox,
                    const BoundingBox& lightBox, const Node* treeRoot,
                    const ko::vector<ConnectorControl20>& connectors, FileBytes& out);
    // Prepares the trees, writes the TRTR section and the connector records.
    void writeConnectors(const Node* treeRoot, const ko::vector<ConnectorControl20>& connectors);
    // "TRTR", eight zero bytes, the rest tree and the visibility tree; keeps
    // their numbering for the connector records.
    void writeTrees(const NodePtr& restRoot, const NodePtr& visibilityRoot,
                    const std::function<bool(const Node*)>& isAnchor);
    void writeTree(const NodeIndexList20& list);

    NodeWriter20 m_nodeWriter;
    NodeIndexList20 m_restList;
    NodeIndexList20 m_visibilityList;
    DataBlob20 m_blob;
    PropertyWriter20 m_propertyWriter;
    FileBytesWriter m_section;  // the TRTR section, written before the data block is complete
    bool m_used = false;
    ko::vector<float> m_scratch;
};

}  // namespace model
