/*
 * Tests how pykov::Model files the objects added to it and how it saves them. Adding connectors,
 * lights, shells, segments and render nodes puts each model node into the root's lists once. A
 * save checks the model, completes its boxes, runs the save steps on a copy and writes a file only
 * when every check passes. The Mesh test double gives one triangle per object, and the helpers
 * read written files back, unpack the generation-20 header boxes and replay the save steps on a
 * ModelCopy to show what the writer receives. The ModelSave fixture gives each test its own
 * temporary directory and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ko/Exception.h"
#include "ko/TaskQueueManager.h"
#include "model/ModelCopy.h"
#include "model/RenderNode.h"
#include "model/SkinNode.h"
#include "model/support/LeafHelpers.h"
#include "pykov/Bone.h"
#include "pykov/Connector.h"
#include "pykov/IRenderNode.h"
#include "pykov/Model.h"
#include "pykov/NumberRoot.h"
#include "pykov/OmniLight.h"
#include "pykov/SegmentsNode.h"
#include "pykov/ShellNode.h"
#include "pykov/Transform.h"

namespace {

namespace fs = std::filesystem;

// A render-node builder over one registry-made mesh node ("model::RenderNode"
// or "model::SkinNode"): one triangle at offset (x, 0, 0) with the given
// normal on every corner, hanging from control (a skin node's one bone).
// build writes the geometry, or returns problem.
class Mesh : public pykov::IRenderNode {
public:
    // The node comes from the registry by className, so one class can stand for a plain mesh or a
    // skin mesh. The offset and normal are stored because vertices() is called again on every
    // build, and geometry is only added there, not here.
    Mesh(const char* name, pykov::Node* control, float x = 0, std::vector<float> normal = {0, 0, 1},
         const char* className = "model::RenderNode")
        : node(leaftest::make<model::BaseMeshRenderNode>(className)), m_x(x), m_normal(std::move(normal)) {
        node->setName(name);
        // The material is made from the vertices as they are now, before any texCoords are
        // assigned, so a test that adds texture sets also sets the material's vertexFormat for
        // them by hand.
        const model::Vertices v = vertices();
        material = leaftest::materialFor(v);
        material->name = "paint";
        // A skin node's links are its bones: control is its one bone then.
        if (auto* skin = dynamic_cast<model::SkinNode*>(node.get())) skin->resizeBones(1);
        // Link 0 is the control; a null control leaves the node with no link at all, and a control
        // outside the model's tree is accepted here and only refused by the save.
        if (control) node->setParent(0, control->getModelNode());
    }

    // Counts every call, failing ones too, so a test can see that each addRenderNode builds again.
    // A non-empty problem is returned before the node is touched, so a failing build adds neither
    // a material nor geometry.
    std::string build() override {
        ++builds;
        if (!problem.empty()) return problem;
        node->setMaterial(material);
        node->addGeometry(vertices(), leaftest::indices({0, 1, 2}));
        return {};
    }
    // The one node Model files; tests compare the model's renderNodes list against node.get().
    pykov::RenderNodeList getNodes() override { return {node}; }

    // Holds the registry-made node for the object's whole life; after a save its buffers are
    // checked to still be the ones the model held before.
    model::ObjectPtr<model::BaseMeshRenderNode> node;
    // Set on the node only at build time, so a test may replace or share it between meshes before
    // adding the mesh.
    model::MaterialPtr material;
    // Empty means build succeeds; any other text is handed back unchanged by build and so by
    // addRenderNode.
    std::string problem;
    // Count of build calls, successful or not.
    int builds = 0;
    // Texture-coordinate sets the vertices carry besides positions and normals.
    std::vector<leaftest::Attr> texCoords;

private:
    // Positions have four components with the fourth always 0. For example, x = 2 gives the
    // corners (2,0,0), (3,0,0) and (2,1,0). The normal is repeated once for each of the three
    // corners.
    model::Vertices vertices() const {
        const float x = m_x;
        std::vector<float> normals;
        for (int i = 0; i < 3; ++i) normals.insert(normals.end(), m_normal.begin(), m_normal.end());
        model::Vertices v = leaftest::vertices({{model::POSITION0, 4, {x, 0, 0, 0, x + 1, 0, 0, 0, x, 1, 0, 0}},
                                                {model::NORMAL0, 3, normals}});
        // Applied after positions and normals, so each set's components and data are overwritten
        // as given, and a semantic listed twice keeps its last entry.
        for (const leaftest::Attr& a : texCoords) {
            model::VertexAttribute& set = v.attributes()[static_cast<model::VertexSemantic>(a.semantic)];
            set.components = a.components;
            set.data.assign(a.data.begin(), a.data.end());
        }
        return v;
    }

    float m_x;
    std::vector<float> m_normal;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the stream iterator then yields nothing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The three boxes of a generation-20 file's header, 18 floats.
std::vector<float> headerBoxes(const std::string& file) {
    // The boxes are the 72 bytes from offset 12, read as 18 four-byte floats. A file shorter than
    // 84 bytes (12 + 72) gives an empty vector, so the comparison fails instead of reading past
    // the end.
    std::vector<float> boxes(18);
    if (file.size() < 84) return {};
    std::memcpy(boxes.data(), file.data() + 12, 72);
    return boxes;
}

// The order is mins then maxes, the same order as the header boxes and as the six-value Box lists
// below.
std::vector<float> floats(const model::BoundingBox& b) {
    return {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
}

// Whatever a default BoundingBox holds; the tests use it as the mark of an unset box.
const std::vector<float> kEmpty = floats(model::BoundingBox());

// Joins the parts in argument order, for example the bounding, user and light boxes into the 18
// header floats.
std::vector<float> cat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Adds a shell of one triangle to model, then gives its model node a corner
// past its three vertices, which the shell's build would have refused.
void addShellNamingVertex7(pykov::Model& model, pykov::ShellNode& shell) {
    shell.setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    shell.setIndices({0, 1, 2});
    shell.setControlNode(model.getRootTransform());
    model.addShellNode(&shell);
    // The index is edited after addShellNode has built and filed the shell, so the build's checks
    // never see vertex 7. With only three vertices, the save's weld pass then fails on it.
    shell.getShellNode()->getIndices().values.edit()[2] = 7;
}

// What a save of model hands to the writer: the save's steps run, in order,
// on a copy of the model, as Model::save runs them.
std::unique_ptr<model::ModelCopy> prepared(const pykov::Model& model) {
    // The steps run on a copy of the root node, so the model itself keeps its nodes, lists and
    // buffers.
    auto copy = std::make_unique<model::ModelCopy>(*model.getModel());
    for (const pykov::SaveStep& step : pykov::Model::getSaveSteps()) {
        const std::string problem = step.run(copy->root());
        EXPECT_EQ(problem, "") << step.name;
        // After a failed step the rest are skipped; the EXPECT_EQ above has already recorded which
        // step failed.
        if (!problem.empty()) break;
    }
    return copy;
}

class ModelSave : public ::testing::Test {
public:
    // mkdtemp fills in the XXXXXX inside the array, which is why the pattern is a writable char
    // array. If it fails, m_dir stays empty.
    ModelSave() {
        char pattern[] = "/tmp/pykovmodelXXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir) m_dir = dir;
    }
    ~ModelSave() override {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if the directory cannot be
        // removed.
        fs::remove_all(m_dir, ec);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

// The root transform is made once and keeps its pointer across calls. Its model node is the root
// of the model's tree, and a new model has an empty name.
TEST(Model, RootTransformAndName) {
    pykov::Model model;
    pykov::Node* root = model.getRootTransform();
    EXPECT_EQ(root, model.getRootTransform());
    EXPECT_STREQ(root->getName(), "root");
    EXPECT_EQ(model.getModel()->root, root->getModelNode());
    EXPECT_EQ(model.getName(), "");
}

TEST_F(ModelSave, EmptyModelInBothGenerations) {
    const struct {
        std::uint32_t version;
        std::string magic;
    } cases[] = {{10, std::string("KOV\x0a\x00", 5)}, {20, std::string("KOV2\0\0\0\0", 8)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        pykov::Model model;
        const std::string file = path("empty" + std::to_string(c.version) + ".kov");
        ASSERT_EQ(model.save(file.c_str(), c.version), "");
        EXPECT_EQ(readFile(file).substr(0, c.magic.size()), c.magic);
        const model::RootNode& root = *model.getModel();
        // Saving an empty model fills in no box on the model: all three stay at their default.
        EXPECT_EQ(floats(root.boundingBox), kEmpty);
        EXPECT_EQ(floats(root.userBox), kEmpty);
        EXPECT_EQ(floats(root.lightBox), kEmpty);
        EXPECT_EQ(root.root, model.getRootTransform()->getModelNode());
    }
}

TEST_F(ModelSave, OnlyVersionsTenAndTwentyAreWritten) {
    // Versions next to 10 and 20, far from them, and up to the largest uint32 are each refused
    // with the number echoed back, and no file is created.
    const std::uint32_t refused[] = {0, 9, 11, 30, 65546, 4294967295u};
    for (std::uint32_t version : refused) {
        SCOPED_TRACE(version);
        pykov::Model model;
        const std::string file = path("v.kov");
        EXPECT_EQ(model.save(file.c_str(), version), "Unsupported version " + std::to_string(version));
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(ModelSave, PathThatCannotBeOpened) {
    pykov::Model model;
    const std::string missing = path("no/such/dir/m.kov");
    EXPECT_EQ(model.save(missing.c_str(), 10), "Can't open " + missing);
    const std::string dir = path("");
    // path("") is the temporary directory itself, which cannot be opened as a file. Only the
    // "Can't open " prefix is checked, because rfind at position 0 returns 0 just when the text
    // starts with it.
    EXPECT_EQ(model.save(dir.c_str(), 20).rfind("Can't open ", 0), 0u);
}

// Every problem of the save writes nothing: an earlier file stays as it was.
TEST_F(ModelSave, ProblemsLeaveAnExistingFileAsItWas) {
    const std::string file = path("kept.kov");
    std::ofstream(file) << "earlier";

    pykov::Model unsupported;
    EXPECT_NE(unsupported.save(file.c_str(), 30), "");

    pykov::Model zeroNormals;
    Mesh flat("flat", zeroNormals.getRootTransform(), 0, {0, 0, 0});
    ASSERT_EQ(zeroNormals.addRenderNode(&flat), "");
    EXPECT_NE(zeroNormals.save(file.c_str(), 10), "");

    pykov::Model unlinked;
    pykov::Connector connector("c");
    unlinked.addConnector(&connector);
    EXPECT_NE(unlinked.save(file.c_str(), 20), "");

    pykov::Model badShell;
    pykov::ShellNode shell("s");
    addShellNamingVertex7(badShell, shell);
    EXPECT_NE(badShell.save(file.c_str(), 10), "");

    EXPECT_EQ(readFile(file), "earlier");
    pykov::Model good;
    EXPECT_EQ(good.save(file.c_str(), 10), "");
    EXPECT_NE(readFile(file), "earlier");
}

TEST_F(ModelSave, ZeroNormalsAreNamedInListOrder) {
    pykov::Model model;
    pykov::Node* root = model.getRootTransform();
    // b's normal has length 0.001 yet is still named, so the check counts very short normals as
    // zero, not only exact zeros. The names follow the order the meshes were added.
    Mesh a("a", root, 0, {0, 0, 0}), fine("fine", root, 2), b("b", root, 4, {0, 0.001f, 0});
    for (Mesh* m : {&a, &fine, &b}) ASSERT_EQ(model.addRenderNode(m), "");
    const std::string file = path("z.kov");
    EXPECT_EQ(model.save(file.c_str(), 10), "Nodes having zero normals: a, b");
    EXPECT_FALSE(fs::exists(file));
}

// A mesh hanging from a bone is refused until a bounding box is set. The box the script set is
// then kept on the model exactly as given.
TEST_F(ModelSave, BonesNeedABoundingBox) {
    pykov::Model model;
    pykov::Bone bone("bone");
    model.getRootTransform()->addChild(&bone);
    Mesh skin("skin", &bone, 0, {0, 0, 1}, "model::SkinNode");
    ASSERT_EQ(model.addRenderNode(&skin), "");
    const std::string file = path("skin.kov");
    EXPECT_EQ(model.save(file.c_str(), 10), "if the model has bones, then you need to set a bounding box.");
    EXPECT_FALSE(fs::exists(file));

    model.setBBox({-1, -1, -1, 1, 1, 1});
    EXPECT_EQ(model.save(file.c_str(), 10), "");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(floats(model.getModel()->boundingBox), (std::vector<float>{-1, -1, -1, 1, 1, 1}));
}

// The boxes the save completes, as written in the generation-20 header; the
// model keeps the boxes the script set (or none).
TEST_F(ModelSave, BoxRules) {
    const float nan = std::nanf("");
    const std::vector<float> none;                          // left unset
    const std::vector<float> geometry{0, 0, 0, 3, 1, 0};    // the triangles' box
    const std::vector<float> widened{-2, -2, -2, 5, 3, 2};  // by the light's distance 2
    const std::vector<float> given{-9, -8, -7, 7, 8, 9};
    const struct {
        const char* what;
        std::vector<float> bbox, user, light;
        bool withLight;
        std::vector<float> expected;  // bounding, user and light box
    } cases[] = {
        {"nothing set, no light", none, none, none, false, cat({geometry, geometry, kEmpty})},
        {"nothing set, a light", none, none, none, true, cat({geometry, geometry, widened})},
        {"light box set, no light", none, none, given, false, cat({geometry, geometry, kEmpty})},
        {"light box set, a light", none, none, given, true, cat({geometry, geometry, given})},
        {"user box set", none, given, none, false, cat({geometry, given, kEmpty})},
        {"bounding box set", given, none, none, true, cat({given, given, {-11, -10, -9, 9, 10, 11}})},
        {"max below min counts as unset", {1, 1, 1, 0, 2, 2}, {0, 0, 0, 1, 1, -1}, {0, 0, 0, -1, 1, 1}, true,
         cat({geometry, geometry, widened})},
        {"NaN counts as unset", {nan, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, nan}, {0, nan, 0, 1, 1, 1}, true,
         cat({geometry, geometry, widened})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pykov::Model model;
        pykov::Node* root = model.getRootTransform();
        Mesh left("left", root, 0), right("right", root, 2);
        ASSERT_EQ(model.addRenderNode(&left), "");
        ASSERT_EQ(model.addRenderNode(&right), "");
        // Six values in min-then-max order, the same order floats() returns.
        auto box = [](const std::vector<float>& v) { return pykov::Box{v[0], v[1], v[2], v[3], v[4], v[5]}; };
        if (!c.bbox.empty()) model.setBBox(box(c.bbox));
        if (!c.user.empty()) model.setUserBox(box(c.user));
        if (!c.light.empty()) model.setLightBox(box(c.light));
        pykov::OmniLight light("lamp");
        pykov::PropertyFloat distance(2.0f);
        light.setDistance(&distance);
        light.setControlNode(root);
        // The light is built and linked to the root in every case, but only added in the cases
        // that ask for it.
        if (c.withLight) model.addLight(&light);

        const std::string file = path("boxes.kov");
        ASSERT_EQ(model.save(file.c_str(), 20), "");
        // The completed boxes appear only in the written header, checked here as bounding, user
        // and light box in turn.
        EXPECT_EQ(headerBoxes(readFile(file)), c.expected);
        // A box the script never set should still be at its default on the model after the save.
        const auto asSet = [](const std::vector<float>& v) { return v.empty() ? kEmpty : v; };
        const model::RootNode& r = *model.getModel();
        const auto bits = [](const std::vector<float>& v) {  // NaN compares by its bits
            std::vector<std::uint32_t> out(v.size());
            std::memcpy(out.data(), v.data(), v.size() * sizeof(float));
            return out;
        };
        // The model keeps exactly the boxes the script set, NaN and inverted boxes included. The
        // values are compared as bits, because NaN never equals itself.
        EXPECT_EQ(bits(cat({floats(r.boundingBox), floats(r.userBox), floats(r.lightBox)})),
                  bits(cat({asSet(c.bbox), asSet(c.user), asSet(c.light)})));
    }
}

// Each object is added twice, yet each list files it once.
TEST(Model, AddingAnObjectTwiceFilesItOnce) {
    pykov::Model model;
    pykov::Node* root = model.getRootTransform();
    pykov::Connector connector("c");
    pykov::OmniLight light("l");
    pykov::SegmentsNode segments("g");
    pykov::ShellNode shell("s");
    shell.setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    shell.setIndices({0, 1, 2});
    Mesh mesh("m", root);
    for (int i = 0; i < 2; ++i) {
        model.addConnector(&connector);
        model.addLight(&light);
        model.addSegmentsNode(&segments);
        model.addShellNode(&shell);
        ASSERT_EQ(model.addRenderNode(&mesh), "");
    }
    const model::RootNode& r = *model.getModel();
    EXPECT_EQ(r.connectors.size(), 1u);
    EXPECT_EQ(r.lights.size(), 1u);
    // The segments node and the shell node both land in shellNodes, which is why this list holds
    // two entries.
    EXPECT_EQ(r.shellNodes.size(), 2u);
    EXPECT_EQ(r.renderNodes.size(), 1u);
    // Each add builds again.
    EXPECT_EQ(mesh.builds, 2);
}

// Random adds from a pool of objects, many given more than once: each list
// ends as the plain search of the list for the node would leave it.
TEST(Model, AddsFileWhatASearchOfTheListsWouldFile) {
    pykov::Model model;
    pykov::Node* root = model.getRootTransform();
    std::vector<std::unique_ptr<pykov::Connector>> connectors;
    std::vector<std::unique_ptr<pykov::OmniLight>> lights;
    std::vector<std::unique_ptr<pykov::SegmentsNode>> segments;
    std::vector<std::unique_ptr<Mesh>> meshes;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "o" + std::to_string(i);
        connectors.push_back(std::make_unique<pykov::Connector>(name.c_str()));
        lights.push_back(std::make_unique<pykov::OmniLight>(name.c_str()));
        segments.push_back(std::make_unique<pykov::SegmentsNode>(name.c_str()));
        meshes.push_back(std::make_unique<Mesh>(name.c_str(), root));
    }
    std::vector<const void*> expectConnectors, expectLights, expectShells, expectRender;
    // Appends a node only on its first appearance, so the expected list keeps first-add order.
    const auto fileOnce = [](std::vector<const void*>& list, const void* node) {
        if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
    };
    // A fixed seed makes every run draw the same sequence of adds.
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
        // The object and the kind of add come from two separate draws, so any object can be given
        // to any list.
        const std::size_t k = rng() % 6;
        switch (rng() % 4) {
        case 0:
            model.addConnector(connectors[k].get());
            fileOnce(expectConnectors, connectors[k]->getModelConnector().get());
            break;
        case 1:
            model.addLight(lights[k].get());
            fileOnce(expectLights, lights[k]->getLightNode().get());
            break;
        case 2:
            model.addSegmentsNode(segments[k].get());
            // A segments node is expected in shellNodes, next to shells.
            fileOnce(expectShells, segments[k]->getNode().get());
            break;
        default:
            ASSERT_EQ(model.addRenderNode(meshes[k].get()), "");
            fileOnce(expectRender, meshes[k]->node.get());
            break;
        }
    }
    const auto pointers = [](const auto& list) {
        std::vector<const void*> out;
        for (const auto& n : list) out.push_back(n.get());
        return out;
    };
    const model::RootNode& r = *model.getModel();
    EXPECT_EQ(pointers(r.connectors), expectConnectors);
    EXPECT_EQ(pointers(r.lights), expectLights);
    EXPECT_EQ(pointers(r.shellNodes), expectShells);
    EXPECT_EQ(pointers(r.renderNodes), expectRender);
}

// A shell with indices but no positions throws with the text shown, and so does one with positions
// but no indices. Neither attempt files anything.
TEST(Model, FailedShellBuildThrowsAndFilesNothing) {
    pykov::Model model;
    pykov::ShellNode shell("s");
    shell.setIndices({0, 1, 2});
    try {
        model.addShellNode(&shell);
        ADD_FAILURE() << "no exception";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Vetex attribute POSITION0 isn't set.");
    }
    shell.setIndices({});
    shell.setPositions({0, 0, 0});
    EXPECT_THROW(model.addShellNode(&shell), ko::ExtException);
    EXPECT_TRUE(model.getModel()->shellNodes.empty());
}

TEST(Model, BareLightIsRefused) {
    pykov::Model model;
    pykov::ILight bare;
    // A bare ILight is refused with std::invalid_argument, and nothing is filed.
    EXPECT_THROW(model.addLight(&bare), std::invalid_argument);
    EXPECT_TRUE(model.getModel()->lights.empty());
}

TEST(Model, RenderNodeProblemComesBackAndNothingIsFiled) {
    pykov::Model model;
    Mesh mesh("m", model.getRootTransform());
    mesh.problem = "Indices aren't set.";
    // The build's problem is returned unchanged, and the mesh's node is not filed.
    EXPECT_EQ(model.addRenderNode(&mesh), "Indices aren't set.");
    EXPECT_TRUE(model.getModel()->renderNodes.empty());

    pykov::IRenderNode bare;
    // A bare IRenderNode reports no problem, yet nothing ends up filed for it.
    EXPECT_EQ(model.addRenderNode(&bare), "");
    EXPECT_TRUE(model.getModel()->renderNodes.empty());
}

// A leaf that hangs from no node, or from one outside the model's tree, is
// refused by name before anything runs.
TEST_F(ModelSave, LeavesNeedAControlNodeInTheTree) {
    enum Kind { CONNECTOR, LIGHT, SHELL, SEGMENTS };
    for (Kind kind : {CONNECTOR, LIGHT, SHELL, SEGMENTS}) {
        for (bool outside : {false, true}) {
            // The kind is streamed as its number, next to whether the control is outside the tree
            // or unset.
            SCOPED_TRACE(testing::Message() << kind << (outside ? " outside" : " unset"));
            pykov::Model model;
            pykov::Node stray("stray");
            // stray is never attached to the model's root, so it stands for a control outside the
            // tree. nullptr leaves the control unset.
            pykov::Node* control = outside ? &stray : nullptr;
            pykov::Connector connector("x");
            pykov::OmniLight light("x");
            pykov::ShellNode shell("x");
            pykov::SegmentsNode segments("x");
            shell.setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
            shell.setIndices({0, 1, 2});
            switch (kind) {
            case CONNECTOR:
                if (control) connector.setControlNode(control);
                model.addConnector(&connector);
                break;
            case LIGHT:
                if (control) light.setControlNode(control);
                model.addLight(&light);
                break;
            case SHELL:
                if (control) shell.setControlNode(control);
                model.addShellNode(&shell);
                break;
            case SEGMENTS:
                if (control) segments.setControlNode(control);
                model.addSegmentsNode(&segments);
                break;
            }
            const std::string file = path("leaf.kov");
            // The message names the leaf ("x") and tells whether its control was unset or outside
            // the tree. In both cases no file is written.
            EXPECT_EQ(model.save(file.c_str(), 10), outside ? "Control node isn't in the model's tree. Node: x."
                                                            : "Control node isn't set. Node: x.");
            EXPECT_FALSE(fs::exists(file));
        }
    }
    // A render node's links are checked where they name a node.
    pykov::Model model;
    pykov::Node stray("stray");
    Mesh mesh("m", &stray);
    ASSERT_EQ(model.addRenderNode(&mesh), "");
    // For a render node the message names the mesh, "m", whose link 0 points at the stray node.
    EXPECT_EQ(model.save(path("mesh.kov").c_str(), 20), "Control node isn't in the model's tree. Node: m.");
}

TEST_F(ModelSave, WeldFailureIsTheProblemText) {
    pykov::Model model;
    pykov::ShellNode shell("hull");
    addShellNamingVertex7(model, shell);
    const std::string file = path("weld.kov");
    // The problem text is the weld prefix naming the shell, followed by the text of the error the
    // out-of-range vertex raised.
    EXPECT_EQ(model.save(file.c_str(), 10), "Can't weld vertices of node hull: invalid vector<bool> subscript");
    EXPECT_FALSE(fs::exists(file));
}

// The digits under a number root become one number node; texture sets are
// compacted to the ones the channels use, and a channel naming a set the
// vertices lack ends the save with the pass's text.
TEST_F(ModelSave, NumberNodesAndTextureChannels) {
    {
        pykov::Model model;
        pykov::NumberRoot number("odometer");
        model.getRootTransform()->addChild(&number);
        number.setControls({{0, 1, 0, 10}, {1, 1, 0, 10}});
        Mesh ones("ones", &number, 0), tens("tens", &number, 2);
        // Both digits use the same material object.
        tens.material = ones.material;
        ASSERT_EQ(model.addRenderNode(&ones), "");
        ASSERT_EQ(model.addRenderNode(&tens), "");
        ASSERT_EQ(model.save(path("number.kov").c_str(), 10), "");
        // In the copy the two digit meshes have become one node of type NUMBER_NODE_ID, while the
        // model still lists both meshes.
        const auto copy = prepared(model);
        const model::RootNode& r = copy->root();
        ASSERT_EQ(r.renderNodes.size(), 1u);
        EXPECT_EQ(r.renderNodes[0]->getType(), model::NUMBER_NODE_ID);
        EXPECT_EQ(model.getModel()->renderNodes.size(), 2u);
    }
    {
        // Of three sets, TEXCOORD0 is unused and TEXCOORD3 repeats TEXCOORD2
        // within the tolerance: the two channels end up on one set, TEXCOORD0,
        // holding TEXCOORD2's values, and the material's format follows.
        pykov::Model model;
        Mesh mesh("m", model.getRootTransform());
        const std::vector<float> used{0, 0, 1, 0, 0, 1};
        mesh.texCoords = {{model::TEXCOORD0, 2, {9, 9, 9, 9, 9, 9}},
                          {model::TEXCOORD2, 2, used},
                          {model::TEXCOORD3, 2, {0, 0, 1.0005f, 0, 0, 1}}};
        // The format has to be set by hand, because the material was made before the sets existed.
        for (const leaftest::Attr& a : mesh.texCoords) mesh.material->vertexFormat[a.semantic] = a.components;
        // Channels 0 and 1 name sets 2 and 3. After compaction both name set 0, which then holds
        // set 2's values.
        mesh.material->texCoordChannels[0] = 2;
        mesh.material->texCoordChannels[1] = 3;
        ASSERT_EQ(model.addRenderNode(&mesh), "");
        ASSERT_EQ(model.save(path("compact.kov").c_str(), 20), "");
        const auto copy = prepared(model);
        const model::RootNode& r = copy->root();
        ASSERT_EQ(r.renderNodes.size(), 1u);
        const auto& node = static_cast<const model::BaseMeshRenderNode&>(*r.renderNodes[0]);
        EXPECT_EQ(leaftest::data(node.getVertices(), model::TEXCOORD0), used);
        EXPECT_EQ(node.getVertices().find(model::TEXCOORD2), nullptr);
        EXPECT_EQ(node.getVertices().find(model::TEXCOORD3), nullptr);
        const model::PropertiesSet& material = *node.getMaterial();
        EXPECT_EQ(material.texCoordChannels[0], 0u);
        EXPECT_EQ(material.texCoordChannels[1], 0u);
        EXPECT_EQ(material.vertexFormat[model::TEXCOORD0], 2);
        EXPECT_EQ(material.vertexFormat[model::TEXCOORD2], 0);
        EXPECT_EQ(material.vertexFormat[model::TEXCOORD3], 0);
    }
    {
        pykov::Model model;
        Mesh mesh("m", model.getRootTransform());
        // The mesh carries only positions and normals, so set 0 is empty, and the save ends with
        // the pass's text and writes no file.
        mesh.material->texCoordChannels[0] = 0;  // TEXCOORD0, which the mesh lacks
        ASSERT_EQ(model.addRenderNode(&mesh), "");
        const std::string file = path("channels.kov");
        EXPECT_EQ(model.save(file.c_str(), 10), "Empty texture channel");
        EXPECT_FALSE(fs::exists(file));
    }
}

// Three indices per triangle. For example, 12 indices give 4.
std::uint64_t triangles(const model::BaseMeshRenderNode& node) {
    return node.getIndices().values.size() / 3;
}

// The passes reshape a copy of the model: back faces for the two-sided
// material, the identity transform taken out of the tree, equal materials
// shared and the two meshes merged, duplicate shell vertices welded. The
// model itself stays as it was, still sharing its geometry with what it held
// before the save, and a second save writes the same bytes.
TEST_F(ModelSave, PassesRunOnACopyOfTheModel) {
    // The same checks run without and then with the task system, so results must not depend on
    // whether it is running.
    for (bool withTasks : {false, true}) {
        SCOPED_TRACE(withTasks ? "task system running" : "no task system");
        // The instance is destroyed only after the inner block ends, once the model and its nodes
        // are already gone.
        if (withTasks) ko::TaskQueueManager::createInstance();
        {
            pykov::Model model;
            pykov::Transform identity("t");
            model.getRootTransform()->addChild(&identity);
            Mesh a("a", &identity, 0), b("b", &identity, 2);
            // A separate but equal copy of a's material, so that the sharing pass can merge the
            // two materials and then the two meshes.
            b.material = model::MaterialPtr(new model::PropertiesSet(*a.material));
            // Culling 0 makes the material two-sided, which is why the save adds back faces.
            a.material->setCulling(0);
            b.material->setCulling(0);
            ASSERT_EQ(model.addRenderNode(&a), "");
            ASSERT_EQ(model.addRenderNode(&b), "");
            pykov::ShellNode shell("hull");
            // Vertex 3 repeats vertex 1, so welding leaves three vertices while both triangles
            // keep their six indices.
            shell.setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0});
            shell.setIndices({0, 1, 2, 0, 3, 2});
            shell.setControlNode(&identity);
            model.addShellNode(&shell);
            const model::RootNode& r = *model.getModel();
            // Snapshots taken before saving, so the checks below can show the model still shares
            // these buffers afterwards.
            const model::Vertices aVertices = a.node->getVertices(), hullVertices =
                static_cast<const model::ShellNode&>(*r.shellNodes.at(0)).getVertices();
            const model::Indices aIndices = a.node->getIndices();

            const std::string first = path("first.kov"), second = path("second.kov");
            ASSERT_EQ(model.save(first.c_str(), 10), "");
            ASSERT_EQ(model.save(second.c_str(), 10), "");
            // Two saves in a row write the same bytes, so the first save changed nothing in the
            // model that affects the output.
            EXPECT_EQ(readFile(first), readFile(second));

            EXPECT_STREQ(identity.getName(), "t");
            EXPECT_EQ(identity.getModelNode()->parent, r.root);
            ASSERT_EQ(r.renderNodes.size(), 2u);
            EXPECT_EQ(r.renderNodes[0], a.node);
            EXPECT_EQ(r.renderNodes[1], b.node);
            EXPECT_EQ(a.node->getMaterial(), a.material);
            EXPECT_EQ(b.node->getMaterial(), b.material);
            EXPECT_EQ(a.node->getParent(0), identity.getModelNode());
            EXPECT_TRUE(a.node->getVertices().getAttribute(model::POSITION0).data.sharesWith(
                aVertices.getAttribute(model::POSITION0).data));
            EXPECT_TRUE(a.node->getVertices().getAttribute(model::NORMAL0).data.sharesWith(
                aVertices.getAttribute(model::NORMAL0).data));
            EXPECT_TRUE(a.node->getIndices().values.sharesWith(aIndices.values));
            const auto& hull = static_cast<const model::ShellNode&>(*r.shellNodes.at(0));
            EXPECT_TRUE(hull.getVertices().getAttribute(model::POSITION0).data.sharesWith(
                hullVertices.getAttribute(model::POSITION0).data));
            EXPECT_EQ(hull.getIndices().values.size(), 6u);

            const auto copy = prepared(model);
            const model::RootNode& c = copy->root();
            EXPECT_EQ(c.root->firstChild, nullptr);  // the identity transform went
            ASSERT_EQ(c.renderNodes.size(), 1u);
            const auto& merged = static_cast<const model::BaseMeshRenderNode&>(*c.renderNodes[0]);
            // Each mesh has 3 vertices and one triangle. Adding back faces doubles both, giving 2
            // × 2 = 4 triangles and 2 × 6 = 12 vertices once merged.
            EXPECT_EQ(triangles(merged), 4u);  // two triangles and their back faces
            EXPECT_EQ(merged.getVertices().getNumVertices(), 12u);
            const auto& welded = static_cast<const model::ShellNode&>(*c.shellNodes.at(0));
            EXPECT_EQ(welded.getVertices().getNumVertices(), 3u);
            EXPECT_EQ(welded.getIndices().values.size(), 6u);
        }
        if (withTasks) ko::TaskQueueManager::destroyInstance();
    }
}

}  // namespace
