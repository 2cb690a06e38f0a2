#include "pykov/KeyTracks.h"

#include <algorithm>

namespace pykov {

namespace {

// Linear sample of a non-empty sorted track; the interpolation runs in double.
template <class V>
V lerp(const V& a, const V& b, double s) {
    return a * static_cast<typename V::value_type>(1.0 - s) + b * static_cast<typename V::value_type>(s);
}
float lerp(float a, float b, double s) {
    return static_cast<float>(static_cast<double>(a) * (1.0 - s) + static_cast<double>(b) * s);
}
osg::Vec2f lerp(const osg::Vec2f& a, const osg::Vec2f& b, double s) {
    return osg::Vec2f(lerp(a.x(), b.x(), s), lerp(a.y(), b.y(), s));
}
osg::Vec3f lerp(const osg::Vec3f& a, const osg::Vec3f& b, double s) {
    return osg::Vec3f(lerp(a.x(), b.x(), s), lerp(a.y(), b.y(), s), lerp(a.z(), b.z(), s));
}

template <class Key>
auto sampleLinear(const ko::vector<Key>& keys, double t) {
    const model::detail::KeyBracket br = model::detail::findKeyBracket(keys, t);
    if (br.a == br.b) return keys[br.a].value;
    return lerp(keys[br.a].value, keys[br.b].value, br.f);
}

osg::Quat sampleRotation(const ko::vector<QuatKey>& keys, double t) {
    osg::Quat q;
    model::interpolateRotationKeys(keys, t, q);
    return q;
}

// |a - b| <= tolerance in every component; NaN differences fail.
template <class T>
bool near(T a, T b, T tolerance) {
    return std::abs(a - b) <= tolerance;
}
bool within(float a, float b, float t) {
    return near(a, b, t);
}
bool within(const osg::Vec2f& a, const osg::Vec2f& b, float t) {
    return near(a.x(), b.x(), t) && near(a.y(), b.y(), t);
}
bool within(const osg::Vec3f& a, const osg::Vec3f& b, float t) {
    return near(a.x(), b.x(), t) && near(a.y(), b.y(), t) && near(a.z(), b.z(), t);
}
bool within(const osg::Vec3d& a, const osg::Vec3d& b, float tolerance) {
    const double t = tolerance;
    return near(a.x(), b.x(), t) && near(a.y(), b.y(), t) && near(a.z(), b.z(), t);
}
bool within(const osg::Quat& a, const osg::Quat& b, float tolerance) {
    const double t = tolerance;
    return near(a.x(), b.x(), t) && near(a.y(), b.y(), t) && near(a.z(), b.z(), t) && near(a.w(), b.w(), t);
}

template <class Key, class Sample>
ko::vector<Key> reduce(const ko::vector<Key>& keys, float tolerance, Sample sample) {
    if (keys.size() < 2) return keys;
    ko::vector<Key> kept;
    kept.push_back(keys.front());
    const auto visit = [&](const Key& key) {
        if (within(key.value, sample(kept, key.time), tolerance)) return;
        // The kept track stays sorted: the key goes after those of the same time.
        const auto at = std::upper_bound(kept.begin(), kept.end(), key.time,
                                         [](double t, const Key& k) { return t < k.time; });
        kept.insert(at, key);
    };
    for (std::size_t i = keys.size(); i-- > 0;) visit(keys[i]);
    visit(keys.back());
    return kept;
}

template <class Key, class Reduce>
void setTrack(ko::vector<Key>& track, const ko::vector<Key>& keys, float tolerance, bool reduceKeys, Reduce reduceFn) {
    ko::vector<Key> sorted = keys;
    model::property_values::sortKeys(sorted);
    track = reduceKeys ? reduceFn(sorted, tolerance) : std::move(sorted);
}

}  // namespace

ko::vector<Vec3dKey> reduceVec3Keys(const ko::vector<Vec3dKey>& keys, float tolerance) {
    return reduce(keys, tolerance, sampleLinear<Vec3dKey>);
}
ko::vector<QuatKey> reduceRotationKeys(const ko::vector<QuatKey>& keys, float tolerance) {
    return reduce(keys, tolerance, sampleRotation);
}
ko::vector<FloatKey> reduceFloatKeys(const ko::vector<FloatKey>& keys, float tolerance) {
    return reduce(keys, tolerance, sampleLinear<FloatKey>);
}
ko::vector<Vec2fKey> reduceVec2fKeys(const ko::vector<Vec2fKey>& keys, float tolerance) {
    return reduce(keys, tolerance, sampleLinear<Vec2fKey>);
}
ko::vector<Vec3fKey> reduceVec3fKeys(const ko::vector<Vec3fKey>& keys, float tolerance) {
    return reduce(keys, tolerance, sampleLinear<Vec3fKey>);
}

void sortVec3dKeys(ko::vector<Vec3dKey>& track, const ko::vector<Vec3dKey>& keys, float tolerance, bool reduce) {
    setTrack(track, keys, tolerance, reduce, reduceVec3Keys);
}
void sortQuatKeys(ko::vector<QuatKey>& track, const ko::vector<QuatKey>& keys, float tolerance, bool reduce) {
    setTrack(track, keys, tolerance, reduce, reduceRotationKeys);
}
void sortFloatKeys(ko::vector<FloatKey>& track, const ko::vector<FloatKey>& keys, float tolerance, bool reduce) {
    setTrack(track, keys, tolerance, reduce, reduceFloatKeys);
}
void sortVec2fKeys(ko::vector<Vec2fKey>& track, const ko::vector<Vec2fKey>& keys, float tolerance, bool reduce) {
    setTrack(track, keys, tolerance, reduce, reduceVec2fKeys);
}
void sortVec3fKeys(ko::vector<Vec3fKey>& track, const ko::vector<Vec3fKey>& keys, float tolerance, bool reduce) {
    setTrack(track, keys, tolerance, reduce, reduceVec3fKeys);
}

bool sampleFloatKeys(const ko::vector<FloatKey>& keys, double t, float& out) {
    if (keys.empty()) return false;
    out = sampleLinear(keys, t);
    return true;
}

bool sampleVec3fKeys(const ko::vector<Vec3fKey>& keys, double t, osg::Vec3f& out) {
    if (keys.empty()) return false;
    out = sampleLinear(keys, t);
    return true;
}

ko::vector<float> resampleFloatKeys(const ko::vector<FloatKey>& keys, std::size_t count, double a, double b) {
    ko::vector<float> samples(count, 0.0f);
    const double step = count > 1 ? (b - a) / static_cast<double>(count - 1) : 0.0;
    for (std::size_t k = 0; k < count; ++k) sampleFloatKeys(keys, static_cast<double>(k) * step + a, samples[k]);
    return samples;
}

}  // namespace pykov
