#pragma once
// Fake-light nodes: render nodes that draw many small light sprites with one
// material. Each light is a textured square of a given size at a position,
// placed by one of the node's links. The omni kinds hang their lights from a
// list of control nodes; the spot kinds pair each control node with a spot
// direction and give every light a back side. The animated kinds add an
// animation argument and a table of brightness samples.

#include <cstdint>

#include <osg/Vec2f>
#include <osg/Vec3d>
#include <osg/Vec3f>

#include "ko/Allocator.h"
#include "model/BaseRenderNode.h"
#include "model/MergeRules.h"

namespace model {

struct FakeOmniLight {
    osg::Vec3d position;   // centre of the sprite, in its control node's space
    osg::Vec2f uv0;        // corners of the texture rectangle
    osg::Vec2f uv1;
    float size = 0.0f;     // edge length of the sprite
    std::uint32_t link = 0;  // index into the node's links
};

struct FakeSpotLight {
    osg::Vec3d position;
    osg::Vec2f uv0;
    osg::Vec2f uv1;
    float size = 0.0f;
    std::uint32_t link = 0;
    osg::Vec2f backUv0;  // corners of the back side's texture rectangle
    osg::Vec2f backUv1;
    bool backSide = false;  // whether the back side is drawn
};

// A control node and the direction shared by the spot lights of the link.
struct SpotLink {
    NodePtr control;
    osg::Vec3f direction{0.0f, 0.0f, 0.0f};
};

// Brightness samples per light of the animated kinds.
constexpr std::uint32_t FAKE_LIGHT_SAMPLES = 128;

class FakeOmniLightsNode;
class FakeSpotLightsNode;
using FakeOmniLightsNodePtr = ObjectPtr<FakeOmniLightsNode>;
using FakeSpotLightsNodePtr = ObjectPtr<FakeSpotLightsNode>;

// What the link operations, transform baking and bounds of both kinds share
// (Link is the stored link, Light the light record).
template <class Link, class Light>
class FakeLightsNode : public BaseRenderNode {
public:
    using LinkList = ko::vector<Link>;
    using LightList = ko::vector<Light>;

    // One link without a control node.
    FakeLightsNode() { m_links.emplace_back(); }
    FakeLightsNode(const FakeLightsNode&) = default;
    ~FakeLightsNode() override = default;

    std::uint64_t getNumParents() const override { return m_links.size(); }
    NodePtr getParent(std::uint64_t i) const override;
    // Link i's control node becomes node (a spot link keeps its direction).
    void setParent(std::uint64_t i, NodePtr node) override;
    // Moves every light of the link by m (row vector, divided by the fourth
    // component); true.
    bool bakeTransform(std::int32_t link, const osg::Matrixd& m) override;

    // The lights carry no link values: nothing changes, and every link answers -1.
    void setLinkValue(std::uint32_t, std::int32_t) override {}
    std::int32_t getLinkValue(std::uint32_t) const override { return -1; }
    // Two triangles per light.
    std::uint32_t getNumPrimitives() const override { return static_cast<std::uint32_t>(2 * m_lights.size()); }
    // The box of the sprites of the lights of one link (empty when none is).
    BoundingBox getBounds(std::int32_t link) const override;

    LinkList& getLinks() noexcept { return m_links; }
    const LinkList& getLinks() const noexcept { return m_links; }

protected:
    // The lights become a copy of lights, and the links are cut to the first
    // (one new link when there is none).
    void assignLights(const LightList& lights);
    LightList& lightList() noexcept { return m_lights; }
    const LightList& lightList() const noexcept { return m_lights; }

    // Tests shared by both kinds' canMergeWith, in order: other is this node,
    // materials, the animated kinds, link counts, properties, visibility, LOD.
    bool canMergeBase(const BaseRenderNode& other, MergeStats& stats) const;

    // The body of both kinds' merge: a new node made under className holding
    // the lights of all nodes in order, with equal links shared.
    template <class Derived>
    static ObjectPtr<Derived> mergeNodes(const ko::vector<ObjectPtr<Derived>>& nodes, const char* className);

private:
    LinkList m_links;
    LightList m_lights;
};

extern template class FakeLightsNode<NodePtr, FakeOmniLight>;
extern template class FakeLightsNode<SpotLink, FakeSpotLight>;

class FakeOmniLightsNode : public FakeLightsNode<NodePtr, FakeOmniLight> {
public:
    FakeOmniLightsNode() = default;
    // Copies the links (sharing their control nodes) and the lights; shares the material.
    FakeOmniLightsNode(const FakeOmniLightsNode&) = default;
    ~FakeOmniLightsNode() override = default;

    std::uint32_t getType() const override { return FAKE_OMNI_LIGHTS_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    void setLights(const LightList& lights) { assignLights(lights); }
    LightList& getLights() noexcept { return lightList(); }
    const LightList& getLights() const noexcept { return lightList(); }

    // Whether the two nodes can be drawn as one; each refusal counts its reason.
    // Animated nodes are refused without a count: their argument and samples
    // would be lost.
    bool canMergeWith(const FakeOmniLightsNode& other, MergeStats& stats) const;

    // One node holding the lights of all nodes in order, links with the same
    // control node shared. A one-node list gives that node back; an empty one
    // throws std::out_of_range, and so does a light whose link is not below
    // its node's link count.
    static FakeOmniLightsNodePtr merge(const ko::vector<FakeOmniLightsNodePtr>& nodes);
};

// The animation argument and brightness samples of the animated kinds.
template <class Plain>
class AnimatedFakeLights : public Plain {
public:
    AnimatedFakeLights() = default;
    AnimatedFakeLights(const AnimatedFakeLights&) = default;
    ~AnimatedFakeLights() override = default;

    // As the plain kind, then the node's argument (unless it is -1).
    void getArguments(std::function<void(std::uint32_t)> report) const override {
        Plain::getArguments(report);
        reportArgument(report, m_argument);
    }

    void setArgument(std::int32_t argument) noexcept { m_argument = argument; }
    std::int32_t getArgument() const noexcept { return m_argument; }
    // Brightness samples, FAKE_LIGHT_SAMPLES per light, light after light.
    ko::vector<float>& getSamples() noexcept { return m_samples; }
    const ko::vector<float>& getSamples() const noexcept { return m_samples; }

private:
    std::int32_t m_argument = -1;
    ko::vector<float> m_samples;
};

class AnimatedFakeOmniLightsNode : public AnimatedFakeLights<FakeOmniLightsNode> {
public:
    std::uint32_t getType() const override { return ANIMATED_FAKE_OMNI_LIGHTS_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;
};

class FakeSpotLightsNode : public FakeLightsNode<SpotLink, FakeSpotLight> {
public:
    // Version 1.
    FakeSpotLightsNode();
    FakeSpotLightsNode(const FakeSpotLightsNode&) = default;
    ~FakeSpotLightsNode() override = default;

    std::uint32_t getType() const override { return FAKE_SPOT_LIGHTS_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // The lights become a copy of lights; the links are cut to the first,
    // which keeps its control node and direction.
    virtual void setLights(const LightList& lights) { assignLights(lights); }
    virtual LightList& getLights() { return lightList(); }
    virtual const LightList& getLights() const { return lightList(); }

    // As the omni kind, and the direction of the link (when the node has that
    // link) is turned by m's upper-left 3x3 and normalised (a zero vector
    // stays zero), so that the lights point where they pointed in the world.
    bool bakeTransform(std::int32_t link, const osg::Matrixd& m) override;

    // Link i's direction becomes d, normalised (a zero vector stays zero);
    // returns the length of d. Throws std::out_of_range for a link past the end.
    float setDirection(std::uint32_t i, const osg::Vec3f& d);

    // As the omni kind, and the first links' directions must agree within
    // 1e-5 in each component.
    bool canMergeWith(const FakeSpotLightsNode& other, MergeStats& stats) const;

    // As the omni kind; links are shared when they have the same control node
    // and directions within 1e-5.
    static FakeSpotLightsNodePtr merge(const ko::vector<FakeSpotLightsNodePtr>& nodes);
};

// Version 1, as the plain spot kind.
class AnimatedFakeSpotLightsNode : public AnimatedFakeLights<FakeSpotLightsNode> {
public:
    std::uint32_t getType() const override { return ANIMATED_FAKE_SPOT_LIGHTS_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;
};

// New nodes made by the registry (null when they cannot be made).
FakeOmniLightsNodePtr createFakeOmniLightsNode(ClassRegistry* registry);
FakeSpotLightsNodePtr createFakeSpotLightsNode(ClassRegistry* registry);

}  // namespace model
