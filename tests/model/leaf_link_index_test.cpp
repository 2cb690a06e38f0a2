// The index of leaf links: after any sequence of link changes made through
// it, it answers what the root node's walk over every leaf link answers on an
// identical model changed directly, and both models hold the same links.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/FakeLightsNode.h"
#include "model/LeafLinkIndex.h"
#include "model/support/SceneBuilder.h"

namespace {

using model::BaseNodePtr;
using model::NodePtr;
using scenetest::Scene;

// A model made from a seed: tree nodes (plain nodes and bones) and leaves of
// every kind, with links to random nodes, some of them null.
class World {
public:
    // Both worlds in a test are built with the same seed and flag, and every random choice comes
    // from m_random in the same call order. So they end up with matching nodes and leaves at
    // matching positions, and the test compares them by position. The root comes first, then 12
    // nodes, each placed under a randomly chosen earlier node. pick(3) == 0 makes roughly one node
    // in three a bone.
    World(unsigned seed, bool listLeavesTwice) : m_random(seed) {
        m_nodes.push_back(m_scene.node("root"));
        for (int i = 0; i < 12; ++i) {
            const NodePtr parent = m_nodes[pick(m_nodes.size())];
            const std::string name = "n" + std::to_string(i);
            m_nodes.push_back(pick(3) == 0 ? m_scene.add("model::Bone", name.c_str(), parent)
                                           : m_scene.node(name.c_str(), parent));
        }
        for (int i = 0; i < 16; ++i) addLeaf();
        // The flag lists one existing leaf a second time in a model list: the first render node
        // and the first connector are appended again, and the last shell node is inserted at the
        // front. With such duplicates the index and the walk must still agree, and the index must
        // still report each link once.
        if (listLeavesTwice) {
            auto& model = *m_scene.model;
            if (!model.renderNodes.empty()) model.renderNodes.push_back(model.renderNodes.front());
            if (!model.connectors.empty()) model.connectors.push_back(model.connectors.front());
            if (!model.shellNodes.empty()) model.shellNodes.insert(model.shellNodes.begin(), model.shellNodes.back());
        }
    }

    Scene& scene() { return m_scene; }
    const std::vector<NodePtr>& nodes() const { return m_nodes; }
    const std::vector<BaseNodePtr>& leaves() const { return m_leaves; }

    // Position of node in nodes(); -1 for null.
    int nodeNumber(const model::Node* node) const {
        for (std::size_t i = 0; i < m_nodes.size(); ++i)
            if (m_nodes[i].get() == node) return int(i);
        EXPECT_EQ(node, nullptr) << "a link points at a node of another model";
        return -1;
    }
    int leafNumber(const model::BaseNode* leaf) const {
        for (std::size_t i = 0; i < m_leaves.size(); ++i)
            if (m_leaves[i].get() == leaf) return int(i);
        ADD_FAILURE() << "unknown leaf";
        return -1;
    }
    // The node of link i of every leaf, as node numbers.
    std::vector<int> linkState() const {
        std::vector<int> state;
        for (const BaseNodePtr& leaf : m_leaves)
            for (std::uint64_t i = 0; i < leaf->getNumParents(); ++i)
                state.push_back(nodeNumber(leaf->getParent(i).get()));
        return state;
    }
    // (leaf number, link) pairs of a list of links, each pair once.
    std::vector<std::pair<int, int>> numbered(const ko::vector<model::LeafLink>& links) const {
        std::vector<std::pair<int, int>> out;
        for (const auto& [leaf, link] : links) {
            const std::pair<int, int> p(leafNumber(leaf.get()), link);
            if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
        }
        return out;
    }

private:
    // Returns a uniform value in [0, n - 1]; n must be non-zero.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
    // One time in six the result is a null link, otherwise a random node of this world.
    NodePtr anyNode() { return pick(6) == 0 ? NodePtr() : m_nodes[pick(m_nodes.size())]; }

    // pick(6) chooses the kind: 0 connector, 1 light, 2 shell, 3 skin with 1 to 3 bone links, 4
    // fake omni lights, 5 render node with 0 to 2 extra links. Skin links ignore non-bone nodes,
    // so some of them stay null.
    void addLeaf() {
        const std::string name = "leaf" + std::to_string(m_leaves.size());
        switch (pick(6)) {
        case 0: m_leaves.emplace_back(m_scene.connector(name.c_str(), anyNode())); break;
        case 1: m_leaves.emplace_back(m_scene.light(name.c_str(), anyNode())); break;
        case 2: m_leaves.emplace_back(m_scene.shell(name.c_str(), anyNode(), {0, 0, 0, 1, 0, 0, 0, 1, 0})); break;
        case 3: {
            auto skin = m_scene.skin(name.c_str(), {});
            skin->resizeBones(1 + pick(3));
            for (std::uint64_t i = 0; i < skin->getNumParents(); ++i) skin->setParent(i, anyNode());
            m_leaves.emplace_back(skin);
            break;
        }
        case 4: {
            // This kind is made directly and added to the model's render list by hand, so the
            // index sees it like the builder's leaves.
            auto lights = leaftest::make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
            lights->setName(name.c_str());
            lights->setParent(0, anyNode());
            m_scene.model->addRenderNode(lights);
            m_leaves.emplace_back(lights);
            break;
        }
        default: {
            auto render = m_scene.render(name.c_str(), anyNode(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
            const std::size_t extra = pick(3);
            for (std::size_t i = 0; i < extra; ++i) render->getLinks().push_back(scenetest::linkTo(anyNode()));
            m_leaves.emplace_back(render);
        }
        }
    }

    std::mt19937 m_random;
    Scene m_scene;
    std::vector<NodePtr> m_nodes;
    std::vector<BaseNodePtr> m_leaves;
};

// Runs 30 seeds, and every third seed lists leaves twice. Each of the 60 steps either replaces one
// node by another or sets one link. After every step, the link states and the answers for every
// node, null included, are compared.
TEST(LeafLinkIndex, AnswersAsTheWalkOverEveryLinkThroughAnySequenceOfChanges) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const bool twice = seed % 3 == 0;
        World indexed(seed, twice);
        World walked(seed, twice);
        model::LeafLinkIndex index(*indexed.scene().model);
        model::RootNode& literal = *walked.scene().model;
        // A separate generator picks the steps. Each choice is read from the indexed world and
        // applied to both worlds by the same numbers.
        std::mt19937 random(seed * 7919);
        const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        const std::size_t numNodes = indexed.nodes().size();

        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::size_t target = pick(numNodes + 1);  // numNodes: null
            // Maps k == numNodes to a null node, so null can be both a source and a target.
            const auto nodeIn = [&](const World& w, std::size_t k) { return k < numNodes ? w.nodes()[k] : NodePtr(); };
            if (pick(2) == 0) {
                const std::size_t from = pick(numNodes + 1);
                // The expected result comes from the walk before anything changes: true exactly
                // when some leaf links to the source node.
                const bool expected = !literal.getLinksTo(nodeIn(walked, from).get()).empty();
                EXPECT_EQ(index.replaceParent(nodeIn(indexed, from).get(), nodeIn(indexed, target)), expected);
                EXPECT_EQ(literal.replaceParent(nodeIn(walked, from).get(), nodeIn(walked, target)), expected);
            } else {
                const std::size_t leaf = pick(indexed.leaves().size());
                model::BaseNode& a = *indexed.leaves()[leaf];
                model::BaseNode& b = *walked.leaves()[leaf];
                // Single-link leaves ignore the index, so one past the end is asked too.
                const bool single = a.getType() == model::CONNECTOR_ID || a.getType() == model::LIGHT_NODE_ID ||
                                    a.getType() == model::SHELL_NODE_ID;
                // Picks a link index; for single-link kinds it may be one past their single link,
                // and both worlds get the same index.
                const std::uint64_t link = pick(a.getNumParents() + (single ? 1 : 0));
                index.setParent(a, link, nodeIn(indexed, target));
                b.setParent(link, nodeIn(walked, target));
            }
            // ASSERT leaves the whole test at the first divergence, so one wrong step does not
            // flood the later steps with failures.
            ASSERT_EQ(indexed.linkState(), walked.linkState());
            for (std::size_t k = 0; k <= numNodes; ++k) {
                const model::Node* a = nodeIn(indexed, k).get();
                const model::Node* b = nodeIn(walked, k).get();
                const auto links = index.getLinksTo(a);
                ASSERT_EQ(indexed.numbered(links), walked.numbered(literal.getLinksTo(b))) << "node " << k;
                // If the index reported a link twice, the raw size would exceed the size with
                // duplicates removed.
                ASSERT_EQ(links.size(), indexed.numbered(links).size()) << "each link once";
                ASSERT_EQ(index.isLinked(a), literal.isLinked(b)) << "node " << k;
            }
        }
    }
}

// The connector is not in the model. setParent still changes its link, but the index records
// nothing for it.
TEST(LeafLinkIndex, LeafOutsideTheModelIsOnlyChanged) {
    Scene s;
    auto root = s.node("root");
    model::LeafLinkIndex index(*s.model);
    auto stray = leaftest::make<model::Connector>("model::Connector");
    index.setParent(*stray, 0, root);
    EXPECT_EQ(stray->getParent(0), root);
    EXPECT_FALSE(index.isLinked(root.get()));
    EXPECT_TRUE(index.getLinksTo(root.get()).empty());
}

// The skin refuses the root, which is not a bone, and keeps its bone, while the render node moves
// to the root. replaceParent still returns true, and the index afterwards reports the skin's link
// to the bone and one link to the root.
TEST(LeafLinkIndex, RefusedLinkStaysWhereItWas) {
    Scene s;
    auto root = s.node("root");
    auto bone = s.add("model::Bone", "bone", root);
    auto skin = s.skin("skin", {bone});
    auto render = s.render("r1", bone, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    model::LeafLinkIndex index(*s.model);
    // The skin node takes bones only.
    EXPECT_TRUE(index.replaceParent(bone.get(), root));
    EXPECT_EQ(skin->getParent(0), bone);
    EXPECT_EQ(render->getParent(0), root);
    const auto links = index.getLinksTo(bone.get());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(std::get<0>(links[0]).get(), skin.get());
    EXPECT_TRUE(index.isLinked(bone.get()));
    EXPECT_EQ(index.getLinksTo(root.get()).size(), 1u);
}

}  // namespace
