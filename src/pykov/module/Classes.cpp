#include "pykov/module/Classes.h"

#include "pykov/module/Bindings.h"
#include "pykov/module/Pybind11Internals.h"

namespace pykov::module {

namespace {

using BindClass = void (*)(pybind11::module_&);

// The module's classes in the order they are registered, each with its
// methods right after it. A class named in a signature shows as
// "pykov.<name>" when it is registered before the callable and as "pykov::"
// and its backing class's name otherwise, so the order is part of what help()
// shows.
constexpr BindClass kClasses[] = {
    bindModel,
    bindNode,
    bindTransform,
    bindLod,
    bindNumberRoot,
    bindVisibilityNode,
    bindAnimationNode,
    bindIBlock,
    bindBaseBlock,
    bindColorBaseBlock,
    bindFlirBlock,
    bindDamageBlock,
    bindBoneBlock,
    bindEmissiveBlock,
    bindEmissiveColorBlock,
    bindAoBlock,
    bindDecalBlock,
    bindNormalBlock,
    bindAormsBlock,
    bindGlassBlock,
    bindIRenderNode,
    bindILight,
    bindFakeOmniLight,
    bindFakeOmniLights,
    bindAnimatedFakeOmniLight,
    bindFakeSpotLight,
    bindFakeSpotLights,
    bindAnimatedFakeSpotLight,
    bindSegmentsNode,
    bindShellNode,
    bindConnector,
    bindOmniLight,
    bindSpotLight,
    bindBone,
    bindPropertyFloat,
    bindPropertyFloat2,
    bindPropertyFloat3,
    bindPBRNode,
    bindMirrorNode,
    bindColorNode,
    bindDeckNode,
};

}  // namespace

void registerClasses(pybind11::module_& m) {
    for (BindClass bind : kClasses) bind(m);
    // An __init__ called on an instance of another class raises TypeError.
    for (const auto& entry : pybind11::reinterpret_borrow<pybind11::dict>(PyModule_GetDict(m.ptr())))
        internals::guardInit(entry.second);
}

}  // namespace pykov::module
