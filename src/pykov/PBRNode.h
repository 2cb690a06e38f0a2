#pragma once
// The general render-node builder of the script: a triangle mesh whose
// material is assembled from material blocks. The script gives it a name and
// a material name, adds blocks (exactly one base block among them), sets the
// indices, the control node and a few material settings, and hands it to the
// model, which builds it once: the build checks the blocks and the data,
// applies the blocks in order of block type to the node's material and
// vertex store, and makes the model node (a skin node when a bone block is
// present, else a render node), split into one render node per damage value
// when a damage block carries per-vertex damage values.

#include <cstdint>
#include <string>

#include "ko/Allocator.h"
#include "model/Indices.h"
#include "model/PropertiesSet.h"
#include "model/Vertices.h"
#include "pykov/IBlock.h"
#include "pykov/IRenderNode.h"
#include "pykov/Node.h"
#include "pykov/PropertyFloat.h"

namespace pykov {

class BoneBlock;
class DamageBlock;

class PBRNode : public IRenderNode {
public:
    // The material is named materialName and is of the kind "def_material";
    // no model node is made yet.
    PBRNode(const char* name, const char* materialName);
    ~PBRNode() override = default;

    // The built model node's name; "EMPTY PBRNode" before the build.
    const char* getName() const;
    void setIndices(ko::vector<std::uint32_t> indices) { m_indices.values = std::move(indices); }
    // At once, on the material: mode 0 casts shadows, 1 casts none, 2 also
    // receives them (shadow bit 2); other modes change nothing.
    void setShadowCaster(std::int32_t mode);
    // At once: modes 0 to 3 become the material's blending; others change nothing.
    void setTransparentMode(std::int32_t mode);
    // At once: the property that value holds now becomes the uniform "opacityValue".
    void setOpacityValue(PropertyFloat* value);
    void setDecalId(std::uint8_t id) { m_material->decal = id; }
    // Null adds nothing. Otherwise the block takes the place of the first held
    // block of its type, or is appended. Blocks are held by plain pointer:
    // whoever adds them keeps them alive as long as the node.
    void addBlock(IBlock* block);
    // A two-sided material gets back faces when the model is saved.
    void setTwoSided(bool twoSided) { m_twoSided = twoSided; }
    // The model node of node becomes the one the built model node hangs under.
    void setControlNode(Node* node) { m_control = node->getModelNode(); }
    // Whether a block of the type named typeName ("BT_Base" ...) is held.
    bool hasBlock(const char* typeName) const;
    // The first held block of the type named typeName, null when none is.
    IBlock* getBlock(const char* typeName) const;

    // The problem text of the node's data, in this order: the material's
    // block rules, "Indices aren't set.", the blocks' own checks in type
    // order, a flir block without a block that brings the texture coordinates
    // TEXCOORD0 it reads, the control node, the per-vertex lists against the vertex count
    // and the indices against the vertices, and for a mesh split by damage
    // value, values that name no argument (below -1) and triangles with mixed
    // values. A build that returns a text changes nothing but the order of the
    // blocks. Otherwise the node is built and "" returned; it is built once:
    // every later build returns "PBR node is already built.".
    std::string build() override;
    // The split nodes when the build split the mesh, else the model node
    // alone; empty before the build.
    RenderNodeList getNodes() override;
    // Once a build has begun to change the node.
    bool isBuiltForGood() const override { return m_built; }

    // The material the node builds with (shared with its model nodes).
    const model::MaterialPtr& getMaterial() const noexcept { return m_material; }

private:
    std::string checkMaterialBlocks() const;
    std::string checkBlocks() const;
    std::string checkData() const;
    // Makes the model node and hands it the material and the geometry.
    void makeModelNode(const BoneBlock* bones);
    IBlock* findBlock(std::int32_t type) const;
    const BoneBlock* boneBlock() const;
    const DamageBlock* damageBlock() const;

    ko::string m_name;
    RenderNodePtr m_node;
    RenderNodeList m_splitNodes;
    model::MaterialPtr m_material;
    model::NodePtr m_control;
    model::Indices m_indices;
    model::Vertices m_vertices;
    ko::vector<IBlock*> m_blocks;
    bool m_twoSided = false;
    bool m_built = false;
};

}  // namespace pykov
