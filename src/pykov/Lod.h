#pragma once
// A level-of-detail node ("model::LodNode"): one distance range per child.

#include <vector>

#include "model/LodNode.h"
#include "pykov/Node.h"

namespace pykov {

class Lod : public Node {
public:
    // Range i runs from the square of distance i - 1 (0 for the first) to the
    // square of distance i, in the order given: the distances are neither
    // sorted nor tested.
    Lod(const char* name, const std::vector<float>& distances);
    ~Lod() override = default;

private:
    model::ObjectPtr<model::LodNode> m_lod;
};

}  // namespace pykov
