#pragma once
// The check that no mesh render node has a normal of (nearly) zero length:
// such a model is not written.

#include "ko/Allocator.h"
#include "model/RootNode.h"

namespace model::utils {

// The names of the distinct mesh render nodes, in render-list order, with a
// three-component NORMAL0 holding a normal whose squared length, summed in
// single precision, is below 1e-4. Nodes without such an attribute are not
// looked at.
ko::vector<ko::string> findZeroNormals(RootNode* root);

// "Nodes having zero normals: " followed by the names separated by ", ".
ko::string zeroNormalsMessage(const ko::vector<ko::string>& names);

}  // namespace model::utils
