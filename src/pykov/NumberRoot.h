#pragma once
// The root of a number made of digit render nodes ("model::TmpNumberRoot"):
// it collects the control records that the save turns into a number node.

#include <tuple>
#include <vector>

#include "model/TmpNumberRoot.h"
#include "pykov/Node.h"

namespace pykov {

using NumberControlTuple = std::tuple<float, float, float, float>;

class NumberRoot : public Node {
public:
    explicit NumberRoot(const char* name);
    ~NumberRoot() override = default;

    // Appends one record per tuple (a, b, c, e), in order: a and c as whole
    // numbers (-1 below 0, else truncated toward zero), b and e as floats.
    // Throws std::invalid_argument, appending nothing, when a value is not
    // finite or a or c lies outside the signed 32-bit range.
    void setControls(const std::vector<NumberControlTuple>& controls);

private:
    model::ObjectPtr<model::TmpNumberRoot> m_root;  // null unless the node made is a number root
};

}  // namespace pykov
