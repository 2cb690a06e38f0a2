#pragma once
// The class bindings, one function per class, each registering its class
// (through BoundClass), constructors, methods and __repr__; declared here by
// the file that defines them. registerClasses (Classes.cpp) calls them in the
// module's class order.

#include <pybind11/pybind11.h>

#include "pykov/module/BoundClass.h"

namespace pykov::module {

// ModelBindings.cpp
void bindModel(pybind11::module_& m);

// SceneBindings.cpp
void bindNode(pybind11::module_& m);
void bindTransform(pybind11::module_& m);
void bindLod(pybind11::module_& m);
void bindNumberRoot(pybind11::module_& m);
void bindVisibilityNode(pybind11::module_& m);
void bindAnimationNode(pybind11::module_& m);
void bindBone(pybind11::module_& m);

// BlockBindings.cpp
void bindIBlock(pybind11::module_& m);
void bindBaseBlock(pybind11::module_& m);
void bindColorBaseBlock(pybind11::module_& m);
void bindFlirBlock(pybind11::module_& m);
void bindDamageBlock(pybind11::module_& m);
void bindBoneBlock(pybind11::module_& m);
void bindEmissiveBlock(pybind11::module_& m);
void bindEmissiveColorBlock(pybind11::module_& m);
void bindAoBlock(pybind11::module_& m);
void bindDecalBlock(pybind11::module_& m);
void bindNormalBlock(pybind11::module_& m);
void bindAormsBlock(pybind11::module_& m);
void bindGlassBlock(pybind11::module_& m);

// RenderNodeBindings.cpp
void bindIRenderNode(pybind11::module_& m);
void bindMirrorNode(pybind11::module_& m);
void bindColorNode(pybind11::module_& m);
void bindDeckNode(pybind11::module_& m);

// PBRNodeBindings.cpp
void bindPBRNode(pybind11::module_& m);

// FakeLightBindings.cpp
void bindFakeOmniLight(pybind11::module_& m);
void bindFakeOmniLights(pybind11::module_& m);
void bindAnimatedFakeOmniLight(pybind11::module_& m);
void bindFakeSpotLight(pybind11::module_& m);
void bindFakeSpotLights(pybind11::module_& m);
void bindAnimatedFakeSpotLight(pybind11::module_& m);

// LightBindings.cpp
void bindILight(pybind11::module_& m);
void bindOmniLight(pybind11::module_& m);
void bindSpotLight(pybind11::module_& m);

// ShellBindings.cpp
void bindSegmentsNode(pybind11::module_& m);
void bindShellNode(pybind11::module_& m);
void bindConnector(pybind11::module_& m);

// PropertyBindings.cpp
void bindPropertyFloat(pybind11::module_& m);
void bindPropertyFloat2(pybind11::module_& m);
void bindPropertyFloat3(pybind11::module_& m);

}  // namespace pykov::module
