// The classes the registry can make, in registration order.
// Adding a class: include its header and add one row.

#include "model/ClassRegistry.h"
#include "model/Property.h"

namespace model {

void registerModelClasses(ClassRegistry& r) {
    r.registerClass<FloatProperty>("model::Property<float>");
    r.registerClass<UIntProperty>("model::Property<unsigned int>");
    r.registerClass<Vec2fProperty>("model::Property<osg::Vec2f>");
    r.registerClass<Vec3fProperty>("model::Property<osg::Vec3f>");
    r.registerClass<Vec4fProperty>("model::Property<osg::Vec4f>");
    r.registerClass<StringProperty>("model::Property<const char*>");
    r.registerClass<ArgumentProperty>("model::ArgumentProperty");
    r.registerClass<AnimatedFloatProperty>("model::AnimatedProperty<float>");
    r.registerClass<AnimatedVec2fProperty>("model::AnimatedProperty<osg::Vec2f>");
    r.registerClass<AnimatedVec3fProperty>("model::AnimatedProperty<osg::Vec3f>");
    r.registerClass<AnimatedVec4fProperty>("model::AnimatedProperty<osg::Vec4f>");
}

}  // namespace model
