#pragma once
// The base of the leaf nodes: every node that is not part of the transform
// tree (render, shell, light, connector and root nodes). A leaf refers upward
// to one or more transform-tree nodes, its control nodes, through its parent
// links; each kind stores them its own way, but all answer getNumParents,
// getParent and setParent. A null control node is a normal state.

#include <cstdint>
#include <functional>

#include <osg/Matrixd>

#include "ko/Allocator.h"
#include "model/INode.h"
#include "model/Node.h"
#include "model/PropertyList.h"

namespace model {

class RootNode;

class BaseNode : public INode {
public:
    BaseNode() = default;
    // Copies the root pointer, version and name; shares the property objects.
    BaseNode(const BaseNode&) = default;
    BaseNode& operator=(const BaseNode&) = delete;
    ~BaseNode() override = default;

    // Number of parent links.
    virtual std::uint64_t getNumParents() const = 0;
    // The control node of link i (a new reference; may be null).
    virtual NodePtr getParent(std::uint64_t i) const = 0;
    // The control node of link i becomes node.
    virtual void setParent(std::uint64_t i, NodePtr node) = 0;
    // Takes m into the node's own data for one link; false when the node
    // cannot (the default: nothing changes).
    virtual bool bakeTransform(std::int32_t link, const osg::Matrixd& m);
    // Reports every animation argument the node uses (never 0xFFFFFFFF),
    // duplicates included; here the animated properties of the list.
    virtual void getArguments(std::function<void(std::uint32_t)> report) const;

    // A null text gives the empty name.
    void setName(const char* text) { m_name = text ? text : ""; }
    const ko::string& getName() const noexcept { return m_name; }
    std::int32_t getVersion() const noexcept { return m_version; }
    void setVersion(std::int32_t version) noexcept { m_version = version; }
    PropertyList& getProperties() noexcept { return m_properties; }
    const PropertyList& getProperties() const noexcept { return m_properties; }
    // The model that holds the node (not counted); set by the root node.
    RootNode* getRoot() const noexcept { return m_root; }
    void setRoot(RootNode* root) noexcept { m_root = root; }

private:
    RootNode* m_root = nullptr;
    std::int32_t m_version = 0;
    ko::string m_name;
    PropertyList m_properties;
};

// The link operations of the kinds that hang from a single control node
// (null at creation): one link, the index is ignored.
template <class Base>
class SingleParentNode : public Base {
public:
    SingleParentNode() = default;
    SingleParentNode(const SingleParentNode&) = default;

    std::uint64_t getNumParents() const override { return 1; }
    NodePtr getParent(std::uint64_t) const override { return m_control; }
    void setParent(std::uint64_t, NodePtr node) override { m_control = node; }

private:
    NodePtr m_control;
};

// Calls report with an argument held signed, unless it is the no-argument value.
inline void reportArgument(const std::function<void(std::uint32_t)>& report, std::int32_t argument) {
    const auto value = static_cast<std::uint32_t>(argument);
    if (value != NO_ARGUMENT) report(value);
}

// The std::out_of_range of a link index at or past the end of a link list.
using ko::throwInvalidSubscript;

// Tests a link index against a list's size (throwInvalidSubscript beyond it).
inline void checkLinkIndex(std::uint64_t i, std::uint64_t size) {
    if (i >= size) throwInvalidSubscript();
}

}  // namespace model
