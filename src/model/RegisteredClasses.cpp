// The classes the registry can make, in registration order.
// Adding a class: include its header and add one row.

#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/Connector.h"
#include "model/FakeLightsNode.h"
#include "model/LightNode.h"
#include "model/LodNode.h"
#include "model/Node.h"
#include "model/Property.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/TmpNumberRoot.h"
#include "model/TransformNode.h"

namespace model {

// Each row binds a name string to the type the registry makes for it. createRenderNode,
// createRootNode and the clone() methods ask for objects by these strings, such as
// "model::RenderNode", so a string here must stay the same as the one passed there.
void registerModelClasses(ClassRegistry& r) {
    r.registerClass<NumberNode>("model::NumberNode");
    r.registerClass<RenderNode>("model::RenderNode");
    r.registerClass<LightNode>("model::LightNode");
    r.registerClass<SkinNode>("model::SkinNode");
    r.registerClass<ShellNode>("model::ShellNode");
    r.registerClass<ShellSkinNode>("model::ShellSkinNode");
    r.registerClass<SegmentsNode>("model::SegmentsNode");
    r.registerClass<Connector>("model::Connector");
    r.registerClass<RootNode>("model::RootNode");
    r.registerClass<FakeOmniLightsNode>("model::FakeOmniLightsNode");
    r.registerClass<FakeSpotLightsNode>("model::FakeSpotLightsNode");
    r.registerClass<AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode");
    r.registerClass<AnimatedFakeSpotLightsNode>("model::AnimatedFakeSpotLightsNode");
    r.registerClass<Node>("model::Node");
    r.registerClass<TransformNode>("model::TransformNode");
    r.registerClass<BillboardNode>("model::BillboardNode");
    r.registerClass<LodNode>("model::LodNode");
    r.registerClass<ArgVisibilityNode>("model::ArgVisibilityNode");
    r.registerClass<ArgAnimationNode>("model::ArgAnimationNode");
    // This row and the next two register ArgAnimationNode under three more names. Making
    // "model::ArgScaleNode", "model::ArgRotationNode" or "model::ArgPositionNode" gives an
    // ArgAnimationNode, so four names share one type.
    r.registerClass<ArgAnimationNode>("model::ArgScaleNode");
    r.registerClass<ArgAnimationNode>("model::ArgRotationNode");
    r.registerClass<ArgAnimationNode>("model::ArgPositionNode");
    r.registerClass<Bone>("model::Bone");
    r.registerClass<ArgAnimatedBone>("model::ArgAnimatedBone");
    // The property names spell the value type as a template argument. The string property's row is
    // written with const char*, while its class is StringProperty.
    r.registerClass<FloatProperty>("model::Property<float>");
    r.registerClass<UIntProperty>("model::Property<unsigned int>");
    r.registerClass<Vec2fProperty>("model::Property<osg::Vec2f>");
    r.registerClass<Vec3fProperty>("model::Property<osg::Vec3f>");
    r.registerClass<Vec4fProperty>("model::Property<osg::Vec4f>");
    r.registerClass<StringProperty>("model::Property<const char*>");
    r.registerClass<ArgumentProperty>("model::ArgumentProperty");
    // These animated rows cover float and the three vector types only. There is no animated row
    // for unsigned int or for strings.
    r.registerClass<AnimatedFloatProperty>("model::AnimatedProperty<float>");
    r.registerClass<AnimatedVec2fProperty>("model::AnimatedProperty<osg::Vec2f>");
    r.registerClass<AnimatedVec3fProperty>("model::AnimatedProperty<osg::Vec3f>");
    r.registerClass<AnimatedVec4fProperty>("model::AnimatedProperty<osg::Vec4f>");
    r.registerClass<TmpNumberRoot>("model::TmpNumberRoot");
}

}  // namespace model
