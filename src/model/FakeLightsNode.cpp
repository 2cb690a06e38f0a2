/*
 * Implements the omni and spot fake-light render nodes over one template that holds a light list
 * and a parent-link list, with each light naming its link by index. The controlOf and sameLink
 * overloads let the same code read a link that is a bare control node (omni) or a control node
 * plus a direction (spot). Baking moves light positions, and for spot links also turns the
 * direction. Bounds are cubes around one link's lights, and merging concatenates lights while
 * rebuilding a shared link list.
 */
#include "model/FakeLightsNode.h"

#include <cmath>
#include <stdexcept>

#include "ko/Exception.h"
#include "ko/Log.h"
#include "model/Node.h"
#include "model/VertexGeometry.h"

namespace model {

namespace {

// These return the control node of a link, so the template code reaches it whether the link is a
// bare pointer or a SpotLink.
const NodePtr& controlOf(const NodePtr& link) noexcept { return link; }
NodePtr& controlOf(NodePtr& link) noexcept { return link; }
const NodePtr& controlOf(const SpotLink& link) noexcept { return link.control; }
NodePtr& controlOf(SpotLink& link) noexcept { return link.control; }

bool isAnimatedKind(const INode& node) {
    const std::uint32_t type = node.getType();
    return type == ANIMATED_FAKE_OMNI_LIGHTS_NODE_ID || type == ANIMATED_FAKE_SPOT_LIGHTS_NODE_ID;
}

// Each component within 1e-5 (a NaN difference is not).
bool sameDirection(const osg::Vec3f& a, const osg::Vec3f& b) {
    for (int c = 0; c < 3; ++c) {
        if (!(std::fabs(a[c] - b[c]) <= 1e-5f)) return false;
    }
    return true;
}

// Omni links carry nothing but the control node, so any two are equal here; spot links also need
// matching directions.
bool sameLink(const NodePtr&, const NodePtr&) { return true; }
bool sameLink(const SpotLink& a, const SpotLink& b) { return sameDirection(a.direction, b.direction); }

}  // namespace

// FakeLightsNode

template <class Link, class Light>
NodePtr FakeLightsNode<Link, Light>::getParent(std::uint64_t i) const {
    checkLinkIndex(i, m_links.size());
    return controlOf(m_links[i]);
}

template <class Link, class Light>
void FakeLightsNode<Link, Light>::setParent(std::uint64_t i, NodePtr node) {
    checkLinkIndex(i, m_links.size());
    controlOf(m_links[i]) = node;
}

template <class Link, class Light>
bool FakeLightsNode<Link, Light>::bakeTransform(std::int32_t link, const osg::Matrixd& m) {
    // Positions are multiplied as row vectors, so the translation row of m applies; sizes are not
    // scaled. The result is true even when no light uses the link.
    for (Light& light : m_lights) {
        if (light.link == static_cast<std::uint32_t>(link)) light.position = light.position * m;
    }
    return true;
}

template <class Link, class Light>
BoundingBox FakeLightsNode<Link, Light>::getBounds(std::int32_t link) const {
    BoundingBox box;
    for (const Light& light : m_lights) {
        if (light.link != static_cast<std::uint32_t>(link)) continue;
        // Each light adds a cube of side size: a light at (1,2,3) with size 2 gives
        // (0,1,2)-(2,3,4). With no light on the link the box stays empty.
        const double h = light.size * 0.5f;
        const osg::Vec3d& p = light.position;
        box.expandBy(static_cast<float>(p.x() - h), static_cast<float>(p.y() - h), static_cast<float>(p.z() - h));
        box.expandBy(static_cast<float>(p.x() + h), static_cast<float>(p.y() + h), static_cast<float>(p.z() + h));
    }
    return box;
}

template <class Link, class Light>
void FakeLightsNode<Link, Light>::assignLights(const LightList& lights) {
    // The copy is made before anything changes, so a failed copy leaves the node as it was.
    // Afterwards exactly one link remains (the first one, or a new default one), and the lights'
    // link indices stay as given.
    LightList copy(lights);
    if (m_links.empty())
        m_links.emplace_back();
    else
        m_links.resize(1);
    m_lights = std::move(copy);
}

template <class Link, class Light>
bool FakeLightsNode<Link, Light>::canMergeBase(const BaseRenderNode& other, MergeStats& stats) const {
    // The tests stop at the first failure, so only that test's counter grows: a pair that differs
    // in both material and properties counts only under materials.
    if (&other == this) return false;
    if (getMaterial().get() != other.getMaterial().get()) {
        ++stats.materials;
        return false;
    }
    if (isAnimatedKind(*this) || isAnimatedKind(other)) return false;
    if (getNumParents() != 1 || other.getNumParents() != 1) return false;
    if (!PropertyList::equalProperties(getProperties(), other.getProperties())) {
        ++stats.properties;
        return false;
    }
    return passesAncestorRules(controlOf(m_links.front()).get(), other.getParent(0).get(), stats);
}

template <class Link, class Light>
template <class Derived>
ObjectPtr<Derived> FakeLightsNode<Link, Light>::mergeNodes(const ko::vector<ObjectPtr<Derived>>& nodes,
                                                          const char* className) {
    // A single node is returned itself, not copied; an empty list throws std::out_of_range.
    if (nodes.size() == 1) return nodes.front();
    if (nodes.empty()) throwInvalidSubscript();

    MergedLinks<Link> links;
    LightList lights;
    for (const ObjectPtr<Derived>& node : nodes) {
        if (!node) throw std::invalid_argument("merge: a node of the list is null");
        const FakeLightsNode& source = *node;
        for (const Light& light : source.m_lights) {
            // Each light's link index is checked against its own source's links. The index is then
            // replaced by the one findOrAdd returns for the control node and link, with sameLink
            // as the equality.
            checkLinkIndex(light.link, source.m_links.size());
            lights.push_back(light);
            const Link& link = source.m_links[light.link];
            lights.back().link = links.findOrAdd(controlOf(link).get(), link,
                                                 [](const Link& a, const Link& b) { return sameLink(a, b); });
        }
    }

    // Only lights, links, material and root are set here, taken from the gathered lists and the
    // first node. A class name the registry cannot make throws.
    auto merged = createAs<Derived>(ClassRegistry::instance(), className);
    if (!merged) KO_THROW(ko::format("Can't create %s.", className));
    const Derived& first = *nodes.front();
    FakeLightsNode& target = *merged;
    target.m_lights = std::move(lights);
    target.m_links = std::move(links.links());
    merged->setMaterial(first.getMaterial());
    merged->setRoot(first.getRoot());
    return merged;
}

// The template's members are defined in this file, so these two link and light pairs are the ones
// other files can use.
template class FakeLightsNode<NodePtr, FakeOmniLight>;
template class FakeLightsNode<SpotLink, FakeSpotLight>;

// Omni kinds

void FakeOmniLightsNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> FakeOmniLightsNode::clone() const { return cloneNode(*this, "model::FakeOmniLightsNode"); }

bool FakeOmniLightsNode::canMergeWith(const FakeOmniLightsNode& other, MergeStats& stats) const {
    return canMergeBase(other, stats);
}

FakeOmniLightsNodePtr FakeOmniLightsNode::merge(const ko::vector<FakeOmniLightsNodePtr>& nodes) {
    return mergeNodes(nodes, "model::FakeOmniLightsNode");
}

void AnimatedFakeOmniLightsNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> AnimatedFakeOmniLightsNode::clone() const {
    return cloneNode(*this, "model::AnimatedFakeOmniLightsNode");
}

// Spot kinds

FakeSpotLightsNode::FakeSpotLightsNode() { setVersion(1); }

void FakeSpotLightsNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> FakeSpotLightsNode::clone() const { return cloneNode(*this, "model::FakeSpotLightsNode"); }

bool FakeSpotLightsNode::bakeTransform(std::int32_t link, const osg::Matrixd& m) {
    FakeLightsNode::bakeTransform(link, m);
    LinkList& links = getLinks();
    // Positions are baked for any link, but only an index inside the list also turns that link's
    // direction, by the upper 3x3 of m. Example: (1,0,0) with rows (0,1,0),(-1,0,0),(0,0,1)
    // becomes (0,1,0).
    if (link < 0 || static_cast<std::uint64_t>(link) >= links.size()) return true;
    osg::Vec3f& d = links[static_cast<std::size_t>(link)].direction;
    const double x = d.x(), y = d.y(), z = d.z();
    double rx = x * m(0, 0) + y * m(1, 0) + z * m(2, 0);
    double ry = x * m(0, 1) + y * m(1, 1) + z * m(2, 1);
    double rz = x * m(0, 2) + y * m(1, 2) + z * m(2, 2);
    normalizeIfPositive(rx, ry, rz);
    d.set(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz));
    return true;
}

float FakeSpotLightsNode::setDirection(std::uint32_t i, const osg::Vec3f& d) {
    checkLinkIndex(i, getLinks().size());
    osg::Vec3f& direction = getLinks()[i].direction;
    direction = d;
    // Returns the length d had before normalising.
    return direction.normalize();
}

bool FakeSpotLightsNode::canMergeWith(const FakeSpotLightsNode& other, MergeStats& stats) const {
    if (!canMergeBase(other, stats)) return false;
    // canMergeBase has already required one parent link on each side, so the first links are
    // compared.
    if (!sameDirection(getLinks().front().direction, other.getLinks().front().direction)) {
        ++stats.direction;
        return false;
    }
    return true;
}

FakeSpotLightsNodePtr FakeSpotLightsNode::merge(const ko::vector<FakeSpotLightsNodePtr>& nodes) {
    return mergeNodes(nodes, "model::FakeSpotLightsNode");
}

void AnimatedFakeSpotLightsNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> AnimatedFakeSpotLightsNode::clone() const {
    return cloneNode(*this, "model::AnimatedFakeSpotLightsNode");
}

FakeOmniLightsNodePtr createFakeOmniLightsNode(ClassRegistry* registry) {
    return createAs<FakeOmniLightsNode>(registry, "model::FakeOmniLightsNode");
}

FakeSpotLightsNodePtr createFakeSpotLightsNode(ClassRegistry* registry) {
    return createAs<FakeSpotLightsNode>(registry, "model::FakeSpotLightsNode");
}

}  // namespace model
