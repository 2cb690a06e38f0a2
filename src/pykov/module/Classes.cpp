#include "pykov/module/Classes.h"

#include "pykov/module/Bindings.h"
#include "pykov/module/Pybind11Internals.h"

namespace pykov::module {

// Each class is registered here, methods right after their class, in the
// order the module exposes them:
//   Model, Node, Transform, Lod, NumberRoot, VisibilityNode, AnimationNode,
//   IBlock, BaseBlock, ColorBaseBlock, FlirBlock, DamageBlock, BoneBlock,
//   EmissiveBlock, EmissiveColorBlock, AoBlock, DecalBlock, NormalBlock,
//   AormsBlock, GlassBlock, IRenderNode, ILight, FakeOmniLight, FakeOmniLights,
//   AnimatedFakeOmniLight, FakeSpotLight, FakeSpotLights, AnimatedFakeSpotLight,
//   SegmentsNode, ShellNode, Connector, OmniLight, SpotLight, Bone,
//   PropertyFloat, PropertyFloat2, PropertyFloat3, PBRNode, MirrorNode,
//   ColorNode, DeckNode.
// A class named in a signature shows as "pykov.<name>" when it is registered
// before the callable and as "pykov::" and its backing class's name otherwise,
// so the order is part of what help() shows.
void registerClasses(pybind11::module_& m) {
    bindModel(m);
    bindNode(m);
    bindTransform(m);
    bindLod(m);
    bindNumberRoot(m);
    bindVisibilityNode(m);
    bindAnimationNode(m);
    bindIBlock(m);
    bindBaseBlock(m);
    bindColorBaseBlock(m);
    bindFlirBlock(m);
    bindDamageBlock(m);
    bindBoneBlock(m);
    bindEmissiveBlock(m);
    bindEmissiveColorBlock(m);
    bindAoBlock(m);
    bindDecalBlock(m);
    bindNormalBlock(m);
    bindAormsBlock(m);
    bindGlassBlock(m);
    bindIRenderNode(m);
    bindILight(m);
    bindFakeOmniLight(m);
    bindFakeOmniLights(m);
    bindAnimatedFakeOmniLight(m);
    bindFakeSpotLight(m);
    bindFakeSpotLights(m);
    bindAnimatedFakeSpotLight(m);
    bindSegmentsNode(m);
    bindShellNode(m);
    bindConnector(m);
    bindOmniLight(m);
    bindSpotLight(m);
    bindBone(m);
    bindPropertyFloat(m);
    bindPropertyFloat2(m);
    bindPropertyFloat3(m);
    bindPBRNode(m);
    bindMirrorNode(m);
    bindColorNode(m);
    bindDeckNode(m);
    // An __init__ called on an instance of another class raises TypeError.
    for (const auto& entry : pybind11::reinterpret_borrow<pybind11::dict>(PyModule_GetDict(m.ptr())))
        internals::guardInit(entry.second);
}

}  // namespace pykov::module
