#include "pykov/Model.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "ko/Exception.h"
#include "ko/platform/FreeMemory.h"
#include "model/ClassRegistry.h"
#include "model/ModelCopy.h"
#include "model/Texts.h"
#include "model/utils/BackFaces.h"
#include "model/utils/MergeEqualPropertiesSets.h"
#include "model/utils/MergeRenderNodes.h"
#include "model/utils/ModelBoxes.h"
#include "model/utils/NumberNodeConverter.h"
#include "model/utils/OptimizeTransformations.h"
#include "model/utils/VertexChannels.h"
#include "model/utils/WeldVertices.h"
#include "model/utils/ZeroNormals.h"

namespace pykov {

namespace {

model::BoundingBox toBoundingBox(const Box& box) {
    const auto& [minX, minY, minZ, maxX, maxY, maxZ] = box;
    return {minX, minY, minZ, maxX, maxY, maxZ};
}

// Whether a link of the leaf may be empty: a skin node's links are its bones,
// which the writer checks and names itself. Any other empty link would reach
// the writer's lookup of the node's number.
bool mayLeaveLinkEmpty(const model::BaseNode& leaf) {
    const std::uint32_t type = leaf.getType();
    return type == model::SKIN_NODE_ID || type == model::SHELL_SKIN_NODE_ID;
}

// The nodes of the tree of root, root included.
ko::unordered_set<const model::Node*> treeNodes(const model::Node* root) {
    ko::unordered_set<const model::Node*> nodes;
    model::traverseNodes(root, [&nodes](const model::Node* n) { return nodes.insert(n), true; });
    return nodes;
}

// A leaf and one of its links.
struct LeafLinkAt {
    model::BaseNodePtr leaf;  // null when there is none
    model::NodePtr control;   // null for an empty link
};

// The first leaf of the model (in collectLeafNodes order) with a link that
// leaves the tree of the model's root: a link to a node outside it, or an
// empty link where mayBeEmpty(leaf) does not hold. The first such link of
// that leaf comes with it.
template <class MayBeEmpty>
LeafLinkAt firstLinkLeavingTheTree(const model::RootNode& root, MayBeEmpty&& mayBeEmpty) {
    const ko::unordered_set<const model::Node*> tree = treeNodes(root.root.get());
    for (const model::BaseNodePtr& leaf : root.collectLeafNodes()) {
        for (std::uint64_t i = 0; i < leaf->getNumParents(); ++i) {
            model::NodePtr control = leaf->getParent(i);
            if (control ? tree.count(control.get()) != 0 : mayBeEmpty(*leaf)) continue;
            return {leaf, std::move(control)};
        }
    }
    return {};
}

}  // namespace

Model::Model()
    : m_model(model::createRootNode(model::ClassRegistry::instance())), m_root(std::make_unique<Node>("root")) {
    m_root->m_modelRoot = true;
    m_model->setRoot(m_root->getModelNode());
}

Model::~Model() = default;

std::string Model::getName() const { return m_model ? m_model->getName().str() : "EMPTY"; }

void Model::setBBox(const Box& box) {
    m_model->boundingBox = toBoundingBox(box);
}

void Model::setUserBox(const Box& box) {
    m_model->userBox = toBoundingBox(box);
}

void Model::setLightBox(const Box& box) {
    m_model->lightBox = toBoundingBox(box);
}

std::string Model::addRenderNode(IRenderNode* node) {
    if (node->isBuiltForGood()) {
        const RenderNodeList built = node->getNodes();
        const bool filed = !built.empty() && std::all_of(built.begin(), built.end(), [this](const RenderNodePtr& n) {
            return isFiled(n.get());
        });
        if (filed) return {};
    }
    std::string problem = node->build();
    if (!problem.empty()) return problem;
    for (RenderNodePtr& n : node->getNodes()) {
        if (!n || isFiled(n.get())) continue;
        m_model->addRenderNode(n);
        m_filed.insert(n.get());
    }
    return {};
}

void Model::fileShellNode(model::ObjectPtr<model::BaseShellNode> node) {
    if (isFiled(node.get())) return;
    m_model->addShellNode(node);
    m_filed.insert(node.get());
}

void Model::addSegmentsNode(SegmentsNode* node) {
    fileShellNode(node->getNode());
}

void Model::addShellNode(ShellNode* node) {
    const std::string problem = node->build();
    if (!problem.empty()) KO_THROW(problem.c_str());
    fileShellNode(node->getNode());
}

void Model::addConnector(Connector* connector) {
    model::ObjectPtr<model::Connector> node = connector->getModelConnector();
    if (isFiled(node.get())) return;
    m_model->connectors.push_back(node);
    m_filed.insert(node.get());
}

void Model::addLight(ILight* light) {
    LightNodePtr node = light->getLightNode();
    if (!node) throw std::invalid_argument("Light node isn't set: only an OmniLight or a SpotLight can be added.");
    if (isFiled(node.get())) return;
    m_model->lights.push_back(node);
    m_filed.insert(node.get());
}

bool Model::isFiled(const model::BaseNode* node) const {
    return m_filed.count(node) != 0;
}

std::string Model::checkControlNodes() const {
    const LeafLinkAt found = firstLinkLeavingTheTree(*m_model, mayLeaveLinkEmpty);
    if (!found.leaf) return {};
    const std::string name = found.leaf->getName().str();
    if (found.control) return "Control node isn't in the model's tree. Node: " + name + ".";
    return fmt::format(model::texts::kControlNodeNotSet, name);
}

namespace {

std::string makeDoubleSided(model::RootNode& root) {
    model::utils::makeDoubleSided(&root);
    return {};
}

std::string checkNormals(model::RootNode& root) {
    const ko::vector<ko::string> names = model::utils::findZeroNormals(&root);
    return names.empty() ? std::string() : model::utils::zeroNormalsMessage(names).str();
}

std::string optimizeTransformations(model::RootNode& root) {
    model::optimizeTransformations(&root);
    return {};
}

std::string mergeEqualMaterials(model::RootNode& root) {
    model::utils::mergeEqualPropertiesSets(root);
    return {};
}

// Whether anything was converted does not matter.
std::string convertNumberNodes(model::RootNode& root) {
    model::numberNodeConverter(root);
    return {};
}

// Its count of changes does not matter.
std::string optimizeVertexChannels(model::RootNode& root) {
    std::uint32_t changes = 0;
    model::utils::optimizeVertexChannels(root, changes);
    return {};
}

std::string mergeRenderNodes(model::RootNode& root) {
    model::utils::mergeRenderNodes(root);
    return {};
}

std::string weldVertices(model::RootNode& root) {
    model::utils::weldVertices(root, model::utils::WELD_TOLERANCE);
    return {};
}

// The number-node conversion takes every NumberRoot that has digits out of
// the tree, and with it whatever else hangs on it or below it (the tree pass
// hands the links of the nodes it dissolves there up to the NumberRoot). The
// writer could not number the control node of such a leaf.
std::string checkNumberRootLeaves(model::RootNode& root) {
    const LeafLinkAt found = firstLinkLeavingTheTree(root, [](const model::BaseNode&) { return true; });
    if (!found.leaf) return {};
    return "Only digits can hang on a NumberRoot that has digits. Node: " + found.leaf->getName().str() + ".";
}

// A skinned model is not written without a bounding box of its own.
std::string checkSkinBox(model::RootNode& root) {
    const auto skin = std::find_if(root.renderNodes.begin(), root.renderNodes.end(),
                                   [](const RenderNodePtr& n) { return n && n->getType() == model::SKIN_NODE_ID; });
    if (skin != root.renderNodes.end() && !model::utils::isValidBox(root.boundingBox))
        return "if the model has bones, then you need to set a bounding box.";
    return {};
}

// An unset bounding box becomes the computed one and an unset user box a copy
// of it; the light box is empty without lights, computed when unset.
std::string completeBoxes(model::RootNode& root) {
    if (!model::utils::isValidBox(root.boundingBox)) root.boundingBox = model::utils::calcBoundingBox(&root);
    if (!model::utils::isValidBox(root.userBox)) root.userBox = root.boundingBox;
    if (root.lights.empty())
        root.lightBox = model::BoundingBox();
    else if (!model::utils::isValidBox(root.lightBox))
        root.lightBox = model::utils::calcLightBox(&root);
    return {};
}

constexpr SaveStep kSaveSteps[] = {
    {"back faces", makeDoubleSided},
    {"zero normals", checkNormals},
    {"transform tree", optimizeTransformations},
    {"equal materials", mergeEqualMaterials},
    {"number nodes", convertNumberNodes},
    {"number-root leaves", checkNumberRootLeaves},
    {"texture channels", optimizeVertexChannels},
    {"render-node merging", mergeRenderNodes},
    {"welding", weldVertices},
    {"skin box", checkSkinBox},
    {"boxes", completeBoxes},
};

// Once the copy a save made has ended, on every way out of the save: the
// memory the copy and the passes freed goes back to the operating system.
struct ReleaseFreedMemory {
    ReleaseFreedMemory() = default;
    ReleaseFreedMemory(const ReleaseFreedMemory&) = delete;
    ReleaseFreedMemory& operator=(const ReleaseFreedMemory&) = delete;
    ~ReleaseFreedMemory() { ko::platform::releaseFreeMemory(); }
};

}  // namespace

std::span<const SaveStep> Model::getSaveSteps() {
    return kSaveSteps;
}

std::string Model::save(const char* path, std::uint32_t version) {
    if (version != 10 && version != 20) return fmt::format("Unsupported version {}", version);
    std::string problem = checkControlNodes();
    if (!problem.empty()) return problem;
    const ReleaseFreedMemory release;  // ends after the copy
    try {
        model::ModelCopy copy(*m_model);
        for (const SaveStep& step : kSaveSteps) {
            problem = step.run(copy.root());
            if (!problem.empty()) return problem;
        }
        copy.root().save(path, static_cast<std::uint16_t>(version));
    } catch (const ko::ExtException& e) {
        return e.what();
    }
    return {};
}

}  // namespace pykov
