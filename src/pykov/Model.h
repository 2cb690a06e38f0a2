#pragma once
// The script's model: one "model::RootNode" with the script's root transform
// node "root" as its tree root, the leaf objects the script adds to it, its
// three boxes, and the save.
//
// Adding files the object's model node (or nodes) in the model's lists; an
// object already filed there is not filed again. Saving checks and reshapes
// a copy of the model through the chain of save passes, completes the copy's
// boxes and writes the copy: the model itself (its tree, names, lists,
// materials, geometry and boxes) is left exactly as it was, whatever the
// save's outcome, so each save writes the model as it stands.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tuple>

#include "model/RootNode.h"
#include "pykov/Connector.h"
#include "pykov/ILight.h"
#include "pykov/IRenderNode.h"
#include "pykov/Node.h"
#include "pykov/SegmentsNode.h"
#include "pykov/ShellNode.h"

namespace pykov {

// min x, min y, min z, max x, max y, max z.
using Box = std::tuple<float, float, float, float, float, float>;

// One step of the save chain, run on the copy of the model that is saved:
// "" to go on, else the save's result text (no file is written then).
struct SaveStep {
    const char* name;
    std::string (*run)(model::RootNode& root);
};

class Model {
public:
    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    // The root node ends first and takes the tree apart: each node below it
    // whose object still lives leaves with its subtree whole (Node).
    ~Model();

    // The same root node on every call; it stays the model's.
    Node* getRootTransform() const { return m_root.get(); }
    // Each box takes the six values as given; one with a maximum below its
    // minimum (or a NaN) counts as unset when saving.
    void setBBox(const Box& box);
    void setUserBox(const Box& box);
    void setLightBox(const Box& box);

    // Runs the save chain on a copy of the model and writes the copy to the
    // file at path (UTF-8) in generation version, 10 or 20. Returns "" on
    // success, else the problem text; a ko::ExtException of a pass or of the
    // writer comes back as its message, any other exception passes out. No
    // file is written on a problem, and one already at path stays as it was.
    // The model is left as it was in every case; the copy and whatever the
    // passes made end before save returns, and the memory they held free is
    // given back to the operating system.
    std::string save(const char* path, std::uint32_t version);

    // Builds the render node; its problem text comes back and nothing is
    // filed. Otherwise files each of its model nodes, in order, that the
    // render-node list does not already hold; returns "". A node built for
    // good (a PBR node) whose nodes the list already holds is not built
    // again: it is filed already, and "" comes back.
    std::string addRenderNode(IRenderNode* node);
    void addSegmentsNode(SegmentsNode* node);
    // Builds the shell node, then files it. A failed build files nothing and
    // throws ko::ExtException with the build's problem text.
    void addShellNode(ShellNode* node);
    void addConnector(Connector* connector);
    // A light without light node (a bare ILight) throws
    // std::invalid_argument, filing nothing.
    void addLight(ILight* light);

    // The model's name (""), or "EMPTY" without a model.
    std::string getName() const;

    // The steps save runs, in order, before the writer: back faces, the
    // zero-normal check, the transform tree, equal materials, number nodes,
    // texture channels, render-node merging, welding, the check that a
    // skinned model has a bounding box, and the completion of the boxes.
    static std::span<const SaveStep> getSaveSteps();

    // A new reference to the model.
    model::ObjectPtr<model::RootNode> getModel() const { return m_model; }

private:
    // "" when every link of every leaf names a node of the model's tree (a
    // skin node's bones may be left empty for the writer to name); else the
    // problem text naming the first leaf that does not.
    std::string checkControlNodes() const;
    // Appends node to the shell-node list unless the list holds it.
    void fileShellNode(model::ObjectPtr<model::BaseShellNode> node);
    // Whether one of the model's leaf lists holds node.
    bool isFiled(const model::BaseNode* node) const;

    model::ObjectPtr<model::RootNode> m_model;
    // Every leaf node the model's lists hold. The lists change only through
    // the add operations above, which only append, so this is what a search
    // of the lists would find.
    ko::unordered_set<const model::BaseNode*> m_filed;
    // Declared after the model, so it ends first.
    std::unique_ptr<Node> m_root;
};

}  // namespace pykov
