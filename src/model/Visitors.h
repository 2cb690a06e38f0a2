/*
 * Declares the two double-dispatch interfaces through which node and property classes are handed
 * to code that reads them. Each concrete class's accept calls the visit overload for its own
 * static type, so a visitor learns the class without casting. Every overload is pure, so an
 * implementation must handle every class listed.
 */
#pragma once
// The visitor interfaces through which the file writers read nodes and
// properties: one overload per concrete class, each taking the whole object.

namespace model {

// Forward declarations are enough, since the overloads take references only.
class RootNode;
class Connector;
class LightNode;
class NumberNode;
class SkinNode;
class RenderNode;
class AnimatedFakeSpotLightsNode;
class FakeSpotLightsNode;
class AnimatedFakeOmniLightsNode;
class FakeOmniLightsNode;
class SegmentsNode;
class ShellSkinNode;
class ShellNode;
class LodNode;
class Bone;
class BillboardNode;
class ArgVisibilityNode;
class ArgAnimatedBone;
class ArgAnimationNode;
class TransformNode;
class Node;
class TmpNumberRoot;

class AnimatedVec4fProperty;
class AnimatedVec3fProperty;
class AnimatedVec2fProperty;
class AnimatedFloatProperty;
class ArgumentProperty;
class StringProperty;
class Vec4fProperty;
class Vec3fProperty;
class Vec2fProperty;
class UIntProperty;
class FloatProperty;

// A node reaches only the overload of its own class; TmpNumberRoot has none
// and is visited as a plain Node (tell it apart by its type, 25).
class INodeVisitor {
public:
    // Virtual, so a visitor can be deleted through this interface.
    virtual ~INodeVisitor() = default;
    virtual void visit(const RootNode&) = 0;
    virtual void visit(const Connector&) = 0;
    virtual void visit(const LightNode&) = 0;
    virtual void visit(const NumberNode&) = 0;
    virtual void visit(const SkinNode&) = 0;
    virtual void visit(const RenderNode&) = 0;
    virtual void visit(const AnimatedFakeSpotLightsNode&) = 0;
    virtual void visit(const FakeSpotLightsNode&) = 0;
    virtual void visit(const AnimatedFakeOmniLightsNode&) = 0;
    virtual void visit(const FakeOmniLightsNode&) = 0;
    virtual void visit(const SegmentsNode&) = 0;
    virtual void visit(const ShellSkinNode&) = 0;
    virtual void visit(const ShellNode&) = 0;
    virtual void visit(const LodNode&) = 0;
    virtual void visit(const Bone&) = 0;
    virtual void visit(const BillboardNode&) = 0;
    virtual void visit(const ArgVisibilityNode&) = 0;
    virtual void visit(const ArgAnimatedBone&) = 0;
    virtual void visit(const ArgAnimationNode&) = 0;
    virtual void visit(const TransformNode&) = 0;
    // Catch-all for nodes without an overload of their own. Adding an overload for a new class
    // forces every existing visitor to implement it.
    virtual void visit(const Node&) = 0;
};

// Eleven property classes, one pure overload each, dispatched in the same way as nodes.
class IPropertyVisitor {
public:
    virtual ~IPropertyVisitor() = default;
    virtual void visit(const AnimatedVec4fProperty&) = 0;
    virtual void visit(const AnimatedVec3fProperty&) = 0;
    virtual void visit(const AnimatedVec2fProperty&) = 0;
    virtual void visit(const AnimatedFloatProperty&) = 0;
    virtual void visit(const ArgumentProperty&) = 0;
    virtual void visit(const StringProperty&) = 0;
    virtual void visit(const Vec4fProperty&) = 0;
    virtual void visit(const Vec3fProperty&) = 0;
    virtual void visit(const Vec2fProperty&) = 0;
    virtual void visit(const UIntProperty&) = 0;
    virtual void visit(const FloatProperty&) = 0;
};

}  // namespace model
