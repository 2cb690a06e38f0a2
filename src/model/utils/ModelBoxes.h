#pragma once
// The boxes the save computes for a model that was not given them: the box of
// its geometry in the pose of argument 0, and the light box that widens it by
// the lights' largest distance.
//
// These computations count a box as valid when max >= min on every axis,
// which no NaN satisfies (BoundingBox::isSet lets NaN pass).

#include "model/BoundingBox.h"
#include "model/RootNode.h"

namespace model::utils {

// max >= min on all three axes (false when any of the six values is NaN).
bool isValidBox(const BoundingBox& box) noexcept;
// box takes the smaller minimum and the larger maximum of each axis.
void mergeBox(BoundingBox& box, const BoundingBox& other) noexcept;

// The union of the valid boxes of the render nodes' links, each moved by the
// world matrix of its link's node with every argument 0, then of the valid
// boxes of the shell nodes, each moved by the world matrix of its link 0
// node. A moved box that is not valid adds nothing; a link without a node,
// and a shell without links, count as placed at the tree root. Empty when
// nothing adds to it.
BoundingBox calcBoundingBox(RootNode* root);

// The model's bounding box as it stands, widened on every side by the
// largest "distance" of its lights (of every key of an animated one); a
// negative or NaN distance widens nothing.
BoundingBox calcLightBox(RootNode* root);

}  // namespace model::utils
