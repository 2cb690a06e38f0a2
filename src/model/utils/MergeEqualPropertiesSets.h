#pragma once
// The first step of render-node merging: render nodes with equal materials
// come to share one material object.

namespace model {
class RootNode;
}

namespace model::utils {

// Makes every render node whose material is equal to an earlier node's (the
// two compare equal both ways) share the earliest such material object.
// True when the number of distinct materials changed. Afterwards no two
// distinct materials of the list compare equal both ways. Nodes without a
// material are left as they are.
bool mergeEqualPropertiesSets(RootNode& root);

}  // namespace model::utils
