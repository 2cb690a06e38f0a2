#pragma once
// Key tracks: lists of keys of one type (a double time and a value) kept in
// ascending time order, and what every animated value of the object model
// does with them: setting (copy, sort, and reduction when asked), reduction
// with a tolerance, linear or spherical sampling, and resampling.
//
// Reduction keeps the first key and then only the keys that the kept track
// does not already give within the tolerance: the keys are visited from the
// last to the first and the last once more; a key whose value differs from
// the kept track sampled at its time by more than the tolerance in any
// component (a NaN difference counts as more) joins the kept track. The
// double key types compare in double, the float key types in single
// precision; rotations compare x, y, z and w against the spherical sample.

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include <osg/Vec2f>
#include <osg/Vec3f>

#include "ko/Allocator.h"
#include "model/AnimationKeys.h"
#include "model/Property.h"

namespace pykov {

using Vec3dKey = model::Vec3dKey;
using QuatKey = model::QuatKey;  // value x, y, z, w
using FloatKey = model::PropertyKey<float>;
using Vec2fKey = model::PropertyKey<osg::Vec2f>;
using Vec3fKey = model::PropertyKey<osg::Vec3f>;

// Setting a key track: track becomes keys ordered by ascending time (NaN
// times last; equal times in no particular order), then, when reduce is set,
// its reduction with tolerance.
void sortVec3dKeys(ko::vector<Vec3dKey>& track, const ko::vector<Vec3dKey>& keys, float tolerance, bool reduce);
void sortQuatKeys(ko::vector<QuatKey>& track, const ko::vector<QuatKey>& keys, float tolerance, bool reduce);
void sortFloatKeys(ko::vector<FloatKey>& track, const ko::vector<FloatKey>& keys, float tolerance, bool reduce);
void sortVec2fKeys(ko::vector<Vec2fKey>& track, const ko::vector<Vec2fKey>& keys, float tolerance, bool reduce);
void sortVec3fKeys(ko::vector<Vec3fKey>& track, const ko::vector<Vec3fKey>& keys, float tolerance, bool reduce);

// The reduction of a sorted track whose times are not NaN (a track of fewer
// than two keys as it is), in time linear in the keys times the logarithm of
// the kept keys.
ko::vector<Vec3dKey> reduceVec3Keys(const ko::vector<Vec3dKey>& keys, float tolerance);
ko::vector<QuatKey> reduceRotationKeys(const ko::vector<QuatKey>& keys, float tolerance);
ko::vector<FloatKey> reduceFloatKeys(const ko::vector<FloatKey>& keys, float tolerance);
ko::vector<Vec2fKey> reduceVec2fKeys(const ko::vector<Vec2fKey>& keys, float tolerance);
ko::vector<Vec3fKey> reduceVec3fKeys(const ko::vector<Vec3fKey>& keys, float tolerance);

// Linear sampling of a sorted track at t: the first value at or before the
// first key, the last value at or after the last key, else the value between
// the two keys around t (between two keys of the same time, the later one).
// False, with out untouched, for an empty track.
bool sampleFloatKeys(const ko::vector<FloatKey>& keys, double t, float& out);
bool sampleVec3fKeys(const ko::vector<Vec3fKey>& keys, double t, osg::Vec3f& out);

// count samples of a sorted track, sample k at t = k * (b - a) / (count - 1) + a;
// one sample is taken at a, and an empty track gives zeros.
ko::vector<float> resampleFloatKeys(const ko::vector<FloatKey>& keys, std::size_t count, double a, double b);

// The tolerance of animation-node tracks and of the other animated values.
inline constexpr float kAnimationTolerance = 1e-4f;
inline constexpr float kValueTolerance = 0.001f;

// Key times from a script must be finite: throws std::invalid_argument otherwise.
inline void checkKeyTime(double time) {
    if (!std::isfinite(time)) throw std::invalid_argument("Non-finite value in key times.");
}

}  // namespace pykov
