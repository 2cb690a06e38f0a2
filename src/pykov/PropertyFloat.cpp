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
float toVec(float v) {
    return v;
}

// The script keys as model keys, in list order, after the time check.
template <class Key, class Tuple>
ko::vector<Key> toKeys(const std::vector<Tuple>& keys) {
    ko::vector<Key> converted;
    converted.reserve(keys.size());
    for (const auto& [time, value] : keys) {
        checkKeyTime(time);
        converted.push_back({time, toVec(value)});
    }
    return converted;
}

}  // namespace

std::string PropertyValue::getText() const {
    if (!m_property) return "EMPTY_PROPERTY";
    const ko::string text = m_property->toString();
    return std::string(text.data(), text.size());
}

PropertyFloat::PropertyFloat() : PropertyFloat(0.0f) {}

PropertyFloat::PropertyFloat(float value) {
    set(value);
}

PropertyFloat::PropertyFloat(std::uint32_t argument, const std::vector<FloatKeyTuple>& keys) {
    setAnim(argument, keys);
}

void PropertyFloat::set(float value) {
    m_property = createFloatProperty(registry(), kDummyPropertyName, value);
}

void PropertyFloat::setAnim(std::uint32_t argument, const std::vector<FloatKeyTuple>& keys) {
    ko::vector<FloatKey> track;
    sortFloatKeys(track, toKeys<FloatKey>(keys), kValueTolerance, true);
    m_property = createAnimatedFloatProperty(registry(), kDummyPropertyName, argument, track);
}

PropertyFloat2::PropertyFloat2() : PropertyFloat2(Float2(0.0f, 0.0f)) {}

PropertyFloat2::PropertyFloat2(const Float2& value) {
    set(value);
}

PropertyFloat2::PropertyFloat2(std::uint32_t argument, const std::vector<Float2KeyTuple>& keys) {
    setAnim(argument, keys);
}

void PropertyFloat2::set(const Float2& value) {
    m_property = createVec2fProperty(registry(), kDummyPropertyName, toVec(value));
}

void PropertyFloat2::setAnim(std::uint32_t argument, const std::vector<Float2KeyTuple>& keys) {
    // The factory sorts and reduces.
    m_property = createAnimatedVec2fProperty(registry(), kDummyPropertyName, argument, toKeys<Vec2fKey>(keys));
}

PropertyFloat3::PropertyFloat3() : PropertyFloat3(Float3(0.0f, 0.0f, 0.0f)) {}

PropertyFloat3::PropertyFloat3(const Float3& value) {
    set(value);
}

PropertyFloat3::PropertyFloat3(std::uint32_t argument, const std::vector<Float3KeyTuple>& keys) {
    setAnim(argument, keys);
}

void PropertyFloat3::set(const Float3& value) {
    m_property = createVec3fProperty(registry(), kDummyPropertyName, toVec(value));
}

void PropertyFloat3::setAnim(std::uint32_t argument, const std::vector<Float3KeyTuple>& keys) {
    ko::vector<Vec3fKey> track;
    sortVec3fKeys(track, toKeys<Vec3fKey>(keys), kValueTolerance, true);
    m_property = createAnimatedVec3fProperty(registry(), kDummyPropertyName, argument, track);
}

}  // namespace pykov
