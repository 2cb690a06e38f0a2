#pragma once
// The node interface: a type identifier, a visitor entry and cloning through
// the class registry.

#include <cstdint>

#include "model/ClassRegistry.h"
#include "model/IObject.h"
#include "model/Visitors.h"

namespace model {

// Type identifiers; getNodeClassName gives the class name of each.
enum NodeType : std::uint32_t {
    ARG_ANIMATED_BONE_ID = 0,
    ARG_ANIMATION_NODE_ID = 1,
    ARG_ROTATION_NODE_ID = 2,  // refined type of a rotation-only animation node
    ARG_SCALE_NODE_ID = 3,     // refined type of an animation node without position and rotation
    ARG_POSITION_NODE_ID = 4,  // refined type of a position-only animation node
    ARG_VISIBILITY_NODE_ID = 5,
    BONE_ID = 6,
    CONNECTOR_ID = 7,
    LIGHT_NODE_ID = 8,
    LOD_NODE_ID = 9,
    NODE_ID = 10,
    RENDER_NODE_ID = 11,
    BILLBOARD_NODE_ID = 12,
    SHELL_NODE_ID = 13,
    TREE_SHELL_NODE_ID = 14,  // a name without a class
    SEGMENTS_NODE_ID = 15,
    ROOT_NODE_ID = 16,
    SKIN_NODE_ID = 17,
    TRANSFORM_NODE_ID = 18,
    FAKE_OMNI_LIGHTS_NODE_ID = 19,
    FAKE_SPOT_LIGHTS_NODE_ID = 20,
    ANIMATED_FAKE_OMNI_LIGHTS_NODE_ID = 21,
    ANIMATED_FAKE_SPOT_LIGHTS_NODE_ID = 22,
    NUMBER_NODE_ID = 23,
    SHELL_SKIN_NODE_ID = 24,
    TMP_NUMBER_ROOT_ID = 25,
};

// The class name of a type identifier; "UNKNOWN_NODE_ID" beyond 25. Static text.
const char* getNodeClassName(std::uint32_t id);

class INode : public IObject {
public:
    ~INode() override = default;

    // The class's type identifier, a constant per class.
    virtual std::uint32_t getType() const = 0;
    // Calls the visitor's overload for the node's own class; nothing else.
    virtual void accept(INodeVisitor& visitor) const = 0;
    // A copy made by the class registry under the class's own registered name.
    virtual ObjectPtr<INode> clone() const = 0;
};

// The body of INode::clone for class T registered under name: the returned
// pointer holds the one reference the registry took (null when the registry
// makes no copy).
template <class T>
ObjectPtr<INode> cloneNode(const T& node, const char* name) {
    ObjectPtr<IObject> copy = ClassRegistry::instance()->clone(static_cast<const IObject*>(&node), name);
    ObjectPtr<T> typed(static_cast<T*>(copy.get()));
    return ObjectPtr<INode>(typed);
}

}  // namespace model
