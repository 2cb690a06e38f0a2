#include "model/utils/MergeEqualPropertiesSets.h"

#include "model/RootNode.h"
#include "model/utils/EqualMaterialIndex.h"

namespace model::utils {

bool mergeEqualPropertiesSets(RootNode& root) {
    const std::size_t before = root.getMaterials().size();

    // The materials seen so far, in order of first appearance; and what each
    // material of the list resolved to (the lookup gives the same answer
    // every time, as the seen materials only grow at their end).
    struct Resolved {
        MaterialPtr original;  // kept so that its address is not reused meanwhile
        MaterialPtr target;
    };
    EqualMaterialIndex seen;
    ko::unordered_map<const PropertiesSet*, Resolved> resolved;
    for (const ObjectPtr<BaseRenderNode>& node : root.renderNodes) {
        if (!node || !node->getMaterial()) continue;
        const MaterialPtr material = node->getMaterial();
        auto found = resolved.find(material.get());
        if (found == resolved.end()) {
            MaterialPtr target = seen.findEqual(*material);
            if (!target) {
                target = material;
                seen.add(material);
            }
            found = resolved.emplace(material.get(), Resolved{material, target}).first;
        }
        if (found->second.target.get() != material.get()) node->setMaterial(found->second.target);
    }
    return root.getMaterials().size() != before;
}

}  // namespace model::utils
