/*
 * Computes a model's geometry box and its light box. calcBoundingBox uses addMoved to merge each
 * valid local box after moving it by its node's world matrix at argument 0. calcLightBox widens
 * the model's stored box by the largest light distance, which widen finds.
 */
#include "model/utils/ModelBoxes.h"

#include <osg/Matrixd>

#include "model/ModelArguments.h"
#include "model/Property.h"

namespace model::utils {

namespace {

// The box moved by the world matrix of node at argument 0, merged into box
// when both it and the result are valid.
void addMoved(BoundingBox& box, const BoundingBox& local, const Node* node) {
    if (!isValidBox(local)) return;
    // A default osg::Matrixd is the identity, so without a node the box stays where it is, as if
    // placed at the tree root.
    osg::Matrixd world;
    if (node) {
        const DummyArguments zero;
        node->getWorldMatrix(&zero, world);
    }
    const BoundingBox moved = local.transformed(world);
    if (isValidBox(moved)) mergeBox(box, moved);
}

void widen(float& distance, float value) {
    if (value > distance) distance = value;
}

}  // namespace

bool isValidBox(const BoundingBox& box) noexcept {
    return box.maxX >= box.minX && box.maxY >= box.minY && box.maxZ >= box.minZ;
}

void mergeBox(BoundingBox& box, const BoundingBox& other) noexcept {
    if (other.minX < box.minX) box.minX = other.minX;
    if (other.minY < box.minY) box.minY = other.minY;
    if (other.minZ < box.minZ) box.minZ = other.minZ;
    if (other.maxX > box.maxX) box.maxX = other.maxX;
    if (other.maxY > box.maxY) box.maxY = other.maxY;
    if (other.maxZ > box.maxZ) box.maxZ = other.maxZ;
}

BoundingBox calcBoundingBox(RootNode* root) {
    BoundingBox box;
    for (const ObjectPtr<BaseRenderNode>& node : root->renderNodes) {
        if (!node) continue;
        // Each link i has its own bounds, moved by the world matrix of that link's own parent.
        for (std::uint64_t i = 0; i < node->getNumParents(); ++i)
            addMoved(box, node->getBounds(static_cast<std::int32_t>(i)), node->getParent(i).get());
    }
    for (const ObjectPtr<BaseShellNode>& node : root->shellNodes) {
        // A shell-skin node may have no bone to hang from.
        if (node) addMoved(box, node->getBounds(), node->getNumParents() ? node->getParent(0).get() : nullptr);
    }
    return box;
}

BoundingBox calcLightBox(RootNode* root) {
    // Starting at zero means a negative distance never widens the box, and a NaN fails the > test
    // in widen and is skipped.
    float distance = 0.0f;
    for (const ObjectPtr<LightNode>& light : root->lights) {
        if (!light) continue;
        const IProperty* property = light->getParameter(LIGHT_DISTANCE).get();
        if (const auto* animated = dynamic_cast<const AnimatedFloatProperty*>(property)) {
            for (const auto& key : animated->keys) widen(distance, key.value);
        } else if (const auto* fixed = dynamic_cast<const FloatProperty*>(property)) {
            widen(distance, fixed->value);
        }
    }
    // Widens the box the model already holds, not the result of calcBoundingBox; for example, a
    // distance of 5 turns min x -1 and max x 2 into -6 and 7.
    BoundingBox box = root->boundingBox;
    box.minX -= distance;
    box.minY -= distance;
    box.minZ -= distance;
    box.maxX += distance;
    box.maxY += distance;
    box.maxZ += distance;
    return box;
}

}  // namespace model::utils
