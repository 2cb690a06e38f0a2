/*
 * Builds an LOD node with back-to-back squared-distance ranges.
 */
#include "pykov/Lod.h"

namespace pykov {

Lod::Lod(const char* name, const std::vector<float>& distances)
    : Node("model::LodNode", name), m_lod(typed<model::LodNode>()) {
    ko::vector<model::Range> ranges;
    ranges.reserve(distances.size());
    double lower = 0.0;
    for (const float distance : distances) {
        // The square is taken in double, so distances 10 and 20 give the ranges [0, 100] and [100,
        // 400].
        const double upper = static_cast<double>(distance) * static_cast<double>(distance);
        ranges.emplace_back(lower, upper);
        lower = upper;
    }
    m_lod->setRanges(ranges);
}

}  // namespace pykov
