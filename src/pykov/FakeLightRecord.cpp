/*
 * Setters for the fields every fake-light record shares; flipV stores each texture coordinate (u,
 * v) as (u, 1 - v), so (0.5, 0.25) is kept as (0.5, 0.75).
 */
#include "pykov/FakeLightRecord.h"

namespace pykov {

osg::Vec2f flipV(const Float2& uv) {
    return osg::Vec2f(std::get<0>(uv), 1.0f - std::get<1>(uv));
}

void FakeLightRecord::setPos(const Float3& p) {
    position.set(std::get<0>(p), std::get<1>(p), std::get<2>(p));
}

void FakeLightRecord::setUV(const Float2& first, const Float2& second) {
    uv0 = flipV(first);
    uv1 = flipV(second);
}

void FakeLightRecord::setSize(float value) {
    size = value;
}

}  // namespace pykov
