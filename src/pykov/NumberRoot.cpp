/*
 * Wraps a "model::TmpNumberRoot" node and appends control records to its range list; every tuple
 * is checked before any record is appended, so a throw leaves the list as it was.
 */
#include "pykov/NumberRoot.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "model/Texts.h"

namespace pykov {

namespace {

void checkWhole(float value) {
    if (!std::isfinite(value)) throw std::invalid_argument(model::texts::kNonFiniteControls);
    // Both bounds are exact floats, so this half-open range admits every float that truncates into
    // int32: 2147483520.0f, the largest float below 2^31, passes, while 2147483648.0f throws.
    if (value < -2147483648.0f || value >= 2147483648.0f) {
        const double shown = value;
        throw std::invalid_argument(fmt::format("Control value {} is outside the 32-bit range.", shown));
    }
}

void checkFloat(float value) {
    if (!std::isfinite(value)) throw std::invalid_argument(model::texts::kNonFiniteControls);
}

std::int32_t toWhole(float value) {
    // Every negative value becomes -1 and others truncate: 3.9f gives 3, -0.5f gives -1, -0.0f
    // gives 0.
    return value < 0.0f ? -1 : static_cast<std::int32_t>(value);
}

}  // namespace

NumberRoot::NumberRoot(const char* name) : Node("model::TmpNumberRoot", name) {
    const model::NodePtr node = getModelNode();
    // If the registry made some other type, m_root stays null and setControls still checks its
    // input but appends nothing.
    if (node && node->getType() == model::TMP_NUMBER_ROOT_ID) m_root = typed<model::TmpNumberRoot>();
}

void NumberRoot::setControls(const std::vector<NumberControlTuple>& controls) {
    for (const auto& [a, b, c, e] : controls) {
        checkWhole(a);
        checkFloat(b);
        checkWhole(c);
        checkFloat(e);
    }
    if (!m_root) return;
    ko::vector<model::NumberControl>& list = m_root->getRangeList();
    // One reservation for the whole batch.
    list.reserve(list.size() + controls.size());
    for (const auto& [a, b, c, e] : controls) list.push_back({toWhole(a), b, toWhole(c), e});
}

}  // namespace pykov
