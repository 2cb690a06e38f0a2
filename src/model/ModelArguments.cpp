/*
 * Gathers the animation arguments of a subtree into one set by a pre-order walk.
 */
#include "model/ModelArguments.h"

#include "model/Node.h"

namespace model {

ko::unordered_set<unsigned int> getArgumentsList(const Node* node) {
    ko::unordered_set<unsigned int> arguments;
    const auto insert = [&arguments](std::uint32_t argument) { arguments.insert(argument); };
    traverseNodes(node, [&insert](const Node* n) {
        n->getArguments(insert);
        // Always descending means every node of the subtree reports; the set drops duplicates.
        return true;
    });
    return arguments;
}

}  // namespace model
