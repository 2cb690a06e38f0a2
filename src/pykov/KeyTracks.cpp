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

// Keys is any list of keys findKeyBracket takes.
template <class Keys>
auto sampleLinear(const Keys& keys, double t) {
    const model::detail::KeyBracket br = model::detail::findKeyBracket(keys, t);
    if (br.a == br.b) return keys[br.a].value;
    return lerp(keys[br.a].value, keys[br.b].value, br.f);
}

constexpr auto kLinear = [](const auto& keys, double t) { return sampleLinear(keys, t); };
constexpr auto kSpherical = [](const auto& keys, double t) { return model::detail::slerpRotationKeys(keys, t); };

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

// The kept track of a reduction while the keys of a sorted track are
// visited from the last to the first: the first key, then the kept keys in
// time order, a key after the kept keys of its time. The keys come in
// falling time, so each one kept goes after the first key and the kept keys
// of its own time, before all others: the track is the first key, the run of
// kept keys of the latest time visited (in the order kept), then the earlier
// runs, the run made last first. Finished runs are stored reversed, one
// after another, so that the track reads them backwards from the end.
template <class Key>
class KeptKeys {
public:
    explicit KeptKeys(const Key& first) : m_first(first) {}

    std::size_t size() const noexcept { return 1 + m_run.size() + m_earlier.size(); }
    const Key& operator[](std::size_t i) const noexcept {
        if (i == 0) return m_first;
        if (i - 1 < m_run.size()) return m_run[i - 1];
        return m_earlier[m_earlier.size() - (i - m_run.size())];
    }

    // Keeps key, whose time is at most that of every kept key but the first.
    void add(const Key& key) {
        if (!m_run.empty() && key.time < m_run.back().time) {
            m_earlier.insert(m_earlier.end(), m_run.rbegin(), m_run.rend());
            m_run.clear();
        }
        m_run.push_back(key);
    }

    // The kept track in time order.
    ko::vector<Key> track() const {
        ko::vector<Key> keys;
        keys.reserve(size());
        keys.push_back(m_first);
        keys.insert(keys.end(), m_run.begin(), m_run.end());
        keys.insert(keys.end(), m_earlier.rbegin(), m_earlier.rend());
        return keys;
    }

private:
    Key m_first;
    ko::vector<Key> m_run;      // the kept keys of the latest time visited, in the order kept
    ko::vector<Key> m_earlier;  // the earlier runs, each reversed, in the order made
};

// Sample is called with the kept track, as KeptKeys and then as a ko::vector<Key>.
template <class Key, class Sample>
ko::vector<Key> reduce(const ko::vector<Key>& keys, float tolerance, Sample sample) {
    if (keys.size() < 2) return keys;
    KeptKeys<Key> kept(keys.front());
    for (std::size_t i = keys.size(); i-- > 0;) {
        if (!within(keys[i].value, sample(kept, keys[i].time), tolerance)) kept.add(keys[i]);
    }
    // The last key once more, now against the whole kept track; it goes after
    // the kept keys of its time.
    ko::vector<Key> track = kept.track();
    const Key& last = keys.back();
    if (!within(last.value, sample(track, last.time), tolerance)) {
        const auto at = std::upper_bound(track.begin(), track.end(), last.time,
                                         [](double t, const Key& k) { return t < k.time; });
        track.insert(at, last);
    }
    return track;
}

template <class Key, class Reduce>
void setTrack(ko::vector<Key>& track, const ko::vector<Key>& keys, float tolerance, bool reduceKeys, Reduce reduceFn) {
    ko::vector<Key> sorted = keys;
    model::property_values::sortKeys(sorted);
    track = reduceKeys ? reduceFn(sorted, tolerance) : std::move(sorted);
}

}  // namespace

ko::vector<Vec3dKey> reduceVec3Keys(const ko::vector<Vec3dKey>& keys, float tolerance) {
    return reduce(keys, tolerance, kLinear);
}
ko::vector<QuatKey> reduceRotationKeys(const ko::vector<QuatKey>& keys, float tolerance) {
    return reduce(keys, tolerance, kSpherical);
}
ko::vector<FloatKey> reduceFloatKeys(const ko::vector<FloatKey>& keys, float tolerance) {
    return reduce(keys, tolerance, kLinear);
}
ko::vector<Vec2fKey> reduceVec2fKeys(const ko::vector<Vec2fKey>& keys, float tolerance) {
    return reduce(keys, tolerance, kLinear);
}
ko::vector<Vec3fKey> reduceVec3fKeys(const ko::vector<Vec3fKey>& keys, float tolerance) {
    return reduce(keys, tolerance, kLinear);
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
