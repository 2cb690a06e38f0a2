/*
 * Turns the script's tuple values and (time, value) key lists into model properties for
 * PropertyFloatOf. toVec maps a tuple to the osg vector of matching size, toKeys checks and
 * converts each key, and Kind<Value> picks the factories for static and animated properties. Each
 * set or setAnim builds a new property and assigns it to m_property only once it is made. A
 * key-time check that throws therefore leaves the old property in place.
 */
#include "pykov/PropertyFloat.h"

namespace pykov {

namespace {

model::ClassRegistry* registry() {
    return model::ClassRegistry::instance();
}

osg::Vec2f toVec(const Float2& v) {
    return osg::Vec2f(std::get<0>(v), std::get<1>(v));
}
osg::Vec3f toVec(const Float3& v) {
    return osg::Vec3f(std::get<0>(v), std::get<1>(v), std::get<2>(v));
}
// The float overload lets set and toKeys call toVec in the same way for all three value kinds.
float toVec(float v) {
    return v;
}

// The script keys as model keys, in list order, after the time check.
template <class Key, class Tuple>
ko::vector<Key> toKeys(const std::vector<Tuple>& keys) {
    ko::vector<Key> converted;
    converted.reserve(keys.size());
    for (const auto& [time, value] : keys) {
        // Each time is checked before its key is converted, so the first bad time throws before
        // any property is made.
        checkKeyTime(time);
        converted.push_back({time, toVec(value)});
    }
    return converted;
}

// The model property of each value kind: static, and animated from the
// converted keys in list order.
template <class Value>
struct Kind;

template <>
struct Kind<float> {
    using Key = FloatKey;
    static PropertyPtr make(float value) { return createFloatProperty(registry(), kDummyPropertyName, value); }
    // createAnimatedFloatProperty stores keys as given, so the float keys are sorted and reduced
    // here first.
    static PropertyPtr animated(std::uint32_t argument, const ko::vector<Key>& keys) {
        ko::vector<FloatKey> track;
        sortFloatKeys(track, keys, kValueTolerance, true);
        return createAnimatedFloatProperty(registry(), kDummyPropertyName, argument, track);
    }
};

template <>
struct Kind<Float2> {
    using Key = Vec2fKey;
    static PropertyPtr make(const osg::Vec2f& value) {
        return createVec2fProperty(registry(), kDummyPropertyName, value);
    }
    // The factory sorts and reduces.
    static PropertyPtr animated(std::uint32_t argument, const ko::vector<Key>& keys) {
        return createAnimatedVec2fProperty(registry(), kDummyPropertyName, argument, keys);
    }
};

template <>
struct Kind<Float3> {
    using Key = Vec3fKey;
    static PropertyPtr make(const osg::Vec3f& value) {
        return createVec3fProperty(registry(), kDummyPropertyName, value);
    }
    // As with float, the Vec3f factory stores keys as given, so the sorting and reduction happen
    // here before it is called.
    static PropertyPtr animated(std::uint32_t argument, const ko::vector<Key>& keys) {
        ko::vector<Vec3fKey> track;
        sortVec3fKeys(track, keys, kValueTolerance, true);
        return createAnimatedVec3fProperty(registry(), kDummyPropertyName, argument, track);
    }
};

}  // namespace

std::string PropertyValue::getText() const {
    if (!m_property) return "EMPTY_PROPERTY";
    return m_property->toString().str();
}

template <class Value>
void PropertyFloatOf<Value>::set(Value value) {
    m_property = Kind<Value>::make(toVec(value));
}

template <class Value>
void PropertyFloatOf<Value>::setAnim(std::uint32_t argument, const std::vector<KeyTuple>& keys) {
    m_property = Kind<Value>::animated(argument, toKeys<typename Kind<Value>::Key>(keys));
}

// The member definitions exist only in this file, so the three kinds named in the header's extern
// declarations are instantiated here.
template class PropertyFloatOf<float>;
template class PropertyFloatOf<Float2>;
template class PropertyFloatOf<Float3>;

}  // namespace pykov
