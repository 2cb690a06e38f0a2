#pragma once
// The fields the script's omni and spot fake-light records share, with their
// setters: a position, a texture rectangle and a size. Texture coordinates
// are stored with v flipped: (u, v) is kept as (u, 1 - v).

#include <osg/Vec2f>
#include <osg/Vec3d>

#include "pykov/PropertyFloat.h"

namespace pykov {

struct FakeLightRecord {
    // Position (x, y, z), widened to double.
    void setPos(const Float3& position);
    // The texture rectangle's corners, each (u, v) stored as (u, 1 - v).
    void setUV(const Float2& first, const Float2& second);
    void setSize(float value);

    osg::Vec3d position{0.0, 0.0, 0.0};
    osg::Vec2f uv0{0.0f, 0.0f};
    osg::Vec2f uv1{0.0f, 0.0f};
    float size = 0.0f;
};

// (u, v) as a record stores it: (u, 1 - v).
osg::Vec2f flipV(const Float2& uv);

}  // namespace pykov
