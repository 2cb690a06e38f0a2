/*
 * Builds a render node from material blocks, holding at most one block per type. build sorts the
 * blocks by type, runs three check passes (material rules, block checks, data) that change
 * nothing, and only then marks the node built, applies each block in turn to the material and
 * vertex store with one running counter, makes the model node and, for per-vertex damage, splits
 * it. getNodes hands out the split parts, else the single node.
 */
#include "pykov/PBRNode.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "model/ClassRegistry.h"
#include "model/RenderNode.h"
#include "model/SkinNode.h"
#include "model/Texts.h"
#include "model/utils/DamageSplit.h"
#include "pykov/BoneBlock.h"
#include "pykov/DamageBlock.h"
#include "pykov/GeometryValidator.h"

namespace pykov {

namespace {

// The block rules of the one material kind, "def_material": the types it
// requires and those it allows.
constexpr std::array<BlockType, 1> kRequiredBlocks = {BT_Base};
// Made once, at static initialisation, for the problem text of checkMaterialBlocks.
const std::string kRequiredBlockNames = joinBlockTypeNames(kRequiredBlocks);

bool isAllowedBlock(std::int32_t type) {
    // The allowed types form one contiguous range of the block-type values; any type outside it
    // fails checkMaterialBlocks.
    return type >= BT_Base && type <= BT_Glass;
}

}  // namespace

PBRNode::PBRNode(const char* name, const char* materialName)
    : m_name(name ? name : ""), m_material(new model::PropertiesSet()) {
    m_material->name = materialName ? materialName : "";
    m_material->setMaterialName("def_material");
}

const char* PBRNode::getName() const {
    // m_node is set only by makeModelNode, which names the mesh after m_name.
    return m_node ? m_node->getName().c_str() : "EMPTY PBRNode";
}

void PBRNode::setShadowCaster(std::int32_t mode) {
    switch (mode) {
        case 0: m_material->shadowFlag0 = 1; break;
        case 1: m_material->shadowFlag0 = 0; break;
        // Mode 2 leaves shadowFlag0 as it was.
        case 2: m_material->shadowFlag2 = 1; break;
        default: break;
    }
}

void PBRNode::setTransparentMode(std::int32_t mode) {
    if (mode >= 0 && mode <= 3) m_material->blending = mode;
}

void PBRNode::setOpacityValue(PropertyFloat* value) {
    addUniform(value->getProperty(), "opacityValue", *m_material);
}

void PBRNode::addBlock(IBlock* block) {
    if (!block) return;
    for (IBlock*& held : m_blocks) {
        // Replacement keeps the slot, so no two held blocks share a type; their order is fixed
        // later by build's sort.
        if (held->getType() == block->getType()) {
            held = block;
            return;
        }
    }
    m_blocks.push_back(block);
}

IBlock* PBRNode::findBlock(std::int32_t type) const {
    for (IBlock* block : m_blocks) {
        if (block->getType() == type) return block;
    }
    return nullptr;
}

bool PBRNode::hasBlock(const char* typeName) const {
    // A null name is looked up as the empty name.
    return findBlock(blockTypeFromName(typeName ? typeName : "")) != nullptr;
}

IBlock* PBRNode::getBlock(const char* typeName) const {
    return findBlock(blockTypeFromName(typeName ? typeName : ""));
}

const BoneBlock* PBRNode::boneBlock() const {
    return dynamic_cast<const BoneBlock*>(findBlock(BT_Bone));
}

const DamageBlock* PBRNode::damageBlock() const {
    return dynamic_cast<const DamageBlock*>(findBlock(BT_Damage));
}

std::string PBRNode::checkMaterialBlocks() const {
    const ko::string& material = m_material->name;
    for (const BlockType type : kRequiredBlocks) {
        // The required blocks are checked before the allowed ones, so a missing base block is
        // reported even when a disallowed block is also held.
        if (!findBlock(type))
            return fmt::format("Material {} must have the following blocks {}.", material, kRequiredBlockNames);
    }
    for (const IBlock* block : m_blocks) {
        if (!isAllowedBlock(block->getType()))
            return fmt::format("Material {} doesn't support block {}.", material, blockTypeName(block->getType()));
    }
    return {};
}

std::string PBRNode::checkBlocks() const {
    // Empty indices are reported before any block's own check.
    if (m_indices.values.empty()) return model::texts::kIndicesNotSet;
    for (const IBlock* block : m_blocks) {
        std::string problem = block->check();
        if (!problem.empty()) return problem;
    }
    // The flir map reads TEXCOORD0, the first set a block claims.
    if (findBlock(BT_Flir) &&
        std::none_of(m_blocks.begin(), m_blocks.end(), [](const IBlock* b) { return b->claimsTexCoordSet(); }))
        return "Flir block: texture coordinates TEXCOORD0 aren't set.";
    return {};
}

std::string PBRNode::checkData() const {
    // Checked first because makeModelNode hangs the mesh under this node.
    if (!m_control) return fmt::format(model::texts::kControlNodeNotSet, m_name);
    GeometryValidator geometry;
    // Each block registers its per-vertex lists with the validator, then triangles checks every
    // index against them.
    for (const IBlock* block : m_blocks) block->checkGeometry(geometry);
    geometry.triangles(m_indices.values);
    if (!geometry.ok()) return geometry.problem();
    // The split by damage value makes each value a link value and keeps only
    // the triangles whose corners share one value.
    const DamageBlock* damage = damageBlock();
    // Only without a bone block: the split further on works on a plain render node, and a bone
    // block makes a skin node.
    if (damage && !damage->getPerVertexArguments().empty() && !boneBlock()) {
        const ko::vector<float>& values = damage->getPerVertexArguments();
        for (const float value : values) geometry.notBelowMinusOne("Per-vertex damage", model::truncateToInt32(value));
        if (!geometry.ok()) return geometry.problem();
        const ko::vector<std::uint32_t>& corners = m_indices.values;
        // Whole triangles only, three indices at a time; for values {2, 2, 3} and the triangle 0,
        // 1, 2 the third corner gives 3, not 2, so the text comes back.
        for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
            const std::int32_t a = model::truncateToInt32(values[corners[t]]);
            if (model::truncateToInt32(values[corners[t + 1]]) != a ||
                model::truncateToInt32(values[corners[t + 2]]) != a)
                return "Damage block: triangle with mixed damage values.";
        }
    }
    return {};
}

void PBRNode::makeModelNode(const BoneBlock* bones) {
    model::ClassRegistry* registry = model::ClassRegistry::instance();
    model::ObjectPtr<model::BaseMeshRenderNode> mesh;
    if (bones) {
        const ko::vector<Bone*>& list = bones->getBones();
        auto skin = model::createAs<model::SkinNode>(registry, "model::SkinNode");
        // One entry per bone plus entry 0 for the control node: 3 bones give 4 entries, bone i at
        // entry i + 1.
        skin->resizeBones(static_cast<std::uint32_t>(list.size() + 1));
        // Entry 0 stays empty when the control node is no bone.
        skin->setParent(0, m_control);
        for (std::size_t i = 0; i < list.size(); ++i)
            skin->setParent(i + 1, model::NodePtr(list[i]->getModelBone()->getNode()));
        mesh = skin;
    } else {
        model::RenderNodePtr render = model::createRenderNode(registry);
        render->setParent(0, m_control);
        mesh = render;
    }
    mesh->setName(m_name.c_str());
    mesh->setMaterial(m_material);
    // Built once: the store and the indices are handed over, not copied.
    mesh->addGeometry(std::move(m_vertices), std::move(m_indices));
    m_node = mesh;
}

std::string PBRNode::build() {
    if (m_built) return "PBR node is already built.";
    // Types are unique after addBlock, so this order is the type order and the checks and applies
    // follow it.
    std::sort(m_blocks.begin(), m_blocks.end(),
              [](const IBlock* a, const IBlock* b) { return a->getType() < b->getType(); });
    for (auto checkStep : {&PBRNode::checkMaterialBlocks, &PBRNode::checkBlocks, &PBRNode::checkData}) {
        std::string problem = (this->*checkStep)();
        if (!problem.empty()) return problem;
    }
    // From here on the material and the store change: the node counts as built.
    m_built = true;
    // Culling is switched off before any block touches the material.
    if (m_twoSided) m_material->setCulling(0);
    // One counter runs through all applies, each block continuing where the one before it left
    // off.
    int counter = 0;
    for (IBlock* block : m_blocks) {
        std::string problem = block->apply(*m_material, counter, m_indices, m_vertices);
        if (!problem.empty()) return problem;
    }
    makeModelNode(boneBlock());
    if (const DamageBlock* damage = damageBlock()) {
        // The block's single argument becomes link value 0 whether or not per-vertex values
        // follow.
        m_node->setLinkValue(0, damage->getArgument());
        auto* render = dynamic_cast<model::RenderNode*>(m_node.get());
        // The parts are made without a name, as the split makes them.
        if (render && !damage->getPerVertexArguments().empty())
            m_splitNodes = model::splitRenderNodeByDamageArgument(*render).nodes;
    }
    return {};
}

RenderNodeList PBRNode::getNodes() {
    // Once a split has happened, the parts come back instead of m_node.
    if (!m_splitNodes.empty()) return m_splitNodes;
    RenderNodeList nodes;
    if (m_node) nodes.push_back(m_node);
    return nodes;
}

}  // namespace pykov
