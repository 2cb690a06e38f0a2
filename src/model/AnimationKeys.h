#pragma once
// Key records and channels of the animation nodes, and the key look-up that
// interpolates a key list at an argument value.

#include <cstddef>
#include <cstdint>

#include <osg/Quat>
#include <osg/Vec3d>

#include "ko/Allocator.h"

namespace model {

struct Vec3dKey {
    double time = 0.0;
    osg::Vec3d value;
};

struct QuatKey {
    double time = 0.0;
    osg::Quat value;
};

struct PositionChannel {
    std::uint32_t argument = 0xFFFFFFFFu;  // 0xFFFFFFFF: no argument
    ko::vector<Vec3dKey> keys;
};

struct RotationChannel {
    std::uint32_t argument = 0xFFFFFFFFu;
    ko::vector<QuatKey> keys;
};

struct ScaleChannel {
    std::uint32_t argument = 0xFFFFFFFFu;
    ko::vector<QuatKey> orientationKeys;
    ko::vector<Vec3dKey> scaleKeys;
};

// Linear interpolation of a Vec3d key list at t; false (out untouched) when
// the list is empty. Values before the first key or after the last are the
// end keys' values.
bool interpolateVec3Keys(const ko::vector<Vec3dKey>& keys, double t, osg::Vec3d& out);

// Spherical interpolation of a quaternion key list at t (osg::Quat::slerp, not
// normalised); false (out untouched) when the list is empty.
bool interpolateRotationKeys(const ko::vector<QuatKey>& keys, double t, osg::Quat& out);

namespace detail {

// The two keys around t and the fraction between them. a == b when t lies
// outside the keys, is NaN, or falls between two keys of the same time (the
// later key is taken). Always ends and never reads past the keys, whatever
// order or NaNs the key times hold; on sorted keys it is a binary search.
// Keys is any list of keys with size() and operator[].
struct KeyBracket {
    std::size_t a = 0;
    std::size_t b = 0;
    double f = 0.0;
};

template <class Keys>
KeyBracket findKeyBracket(const Keys& k, double t) {
    const std::size_t n = k.size();  // callers ensure n > 0
    if (!(t > k[0].time)) return {0, 0, 0.0};
    if (t >= k[n - 1].time) return {n - 1, n - 1, 0.0};
    // Here n >= 2. Every step shrinks the window by h >= 1, so the loop ends;
    // on sorted keys it keeps k[lo].time <= t < k[lo + c].time (or lo + c == n).
    std::size_t lo = 0;
    std::size_t c = n;
    std::size_t j = 0;
    for (;;) {
        const std::size_t h = c / 2;
        if (h == 0) {
            j = lo < n - 1 ? lo : n - 2;
            break;
        }
        const std::size_t mid = lo + h;
        if (mid + 1 >= n || k[mid].time > t) {
            c -= h;
        } else if (k[mid + 1].time >= t) {
            j = mid;
            break;
        } else {
            lo = mid;
            c -= h;
        }
    }
    const double span = k[j + 1].time - k[j].time;
    if (span == 0.0) return {j + 1, j + 1, 0.0};
    return {j, j + 1, (t - k[j].time) / span};
}

// interpolateRotationKeys on a non-empty list of quaternion keys (any list
// findKeyBracket takes).
template <class Keys>
osg::Quat slerpRotationKeys(const Keys& keys, double t) {
    const KeyBracket br = findKeyBracket(keys, t);
    if (br.a == br.b) return keys[br.a].value;
    osg::Quat q;
    q.slerp(br.f, keys[br.a].value, keys[br.b].value);
    return q;
}

}  // namespace detail
}  // namespace model
