"""The signatures help() shows for the module's classes."""
import pytest

import pykov

MATRIX = "List[Tuple[float, float, float, float]]"
VEC3_TRACKS = "List[Tuple[int, List[Tuple[float, Tuple[float, float, float]]]]]"
F32 = "numpy.ndarray[numpy.float32]"
U32 = "numpy.ndarray[numpy.uint32]"
BOX = "Tuple[float, float, float, float, float, float]"

METHODS = [
    (pykov.Model, "__init__", "(self: pykov.Model) -> None"),
    (pykov.Model, "getRootTransform", "(self: pykov.Model) -> pykov::Node"),
    (pykov.Model, "setBBox", f"(self: pykov.Model, arg0: {BOX}) -> None"),
    (pykov.Model, "setUserBox", f"(self: pykov.Model, arg0: {BOX}) -> None"),
    (pykov.Model, "setLightBox", f"(self: pykov.Model, arg0: {BOX}) -> None"),
    (pykov.Model, "save", "(self: pykov.Model, arg0: str, arg1: int) -> str"),
    (pykov.Model, "addRenderNode", "(self: pykov.Model, arg0: pykov::IRenderNode) -> str"),
    (pykov.Model, "addSegmentsNode", "(self: pykov.Model, arg0: pykov::SegmentsNode) -> None"),
    (pykov.Model, "addShellNode", "(self: pykov.Model, arg0: pykov::ShellNode) -> None"),
    (pykov.Model, "addConnector", "(self: pykov.Model, arg0: pykov::Connector) -> None"),
    (pykov.Model, "addLight", "(self: pykov.Model, arg0: pykov::ILight) -> None"),
    (pykov.Model, "getName", "(self: pykov.Model) -> str"),
    (pykov.Model, "__repr__", "(self: pykov.Model) -> str"),
    (pykov.Node, "__init__", "(self: pykov.Node, arg0: str) -> None"),
    (pykov.Node, "getName", "(self: pykov.Node) -> str"),
    (pykov.Node, "addChild", "(self: pykov.Node, arg0: pykov.Node) -> pykov.Node"),
    (pykov.Node, "__repr__", "(self: pykov.Node) -> str"),
    (pykov.Transform, "setMatrix", f"(self: pykov.Transform, arg0: {MATRIX}) -> None"),
    (pykov.Transform, "addChild", "(self: pykov.Node, arg0: pykov.Node) -> pykov.Node"),
    (pykov.Transform, "__repr__", "(self: pykov.Transform) -> str"),
    (pykov.Lod, "__init__", "(self: pykov.Lod, arg0: str, arg1: List[float]) -> None"),
    (pykov.Lod, "__repr__", "(self: pykov.Lod) -> str"),
    (pykov.NumberRoot, "__init__", "(self: pykov.NumberRoot, arg0: str) -> None"),
    (pykov.NumberRoot, "setControls", f"(self: pykov.NumberRoot, arg0: {MATRIX}) -> None"),
    (pykov.NumberRoot, "__repr__", "(self: pykov.NumberRoot) -> str"),
    (pykov.VisibilityNode, "__init__", "(self: pykov.VisibilityNode, arg0: str) -> None"),
    (pykov.VisibilityNode, "setArguments",
     "(self: pykov.VisibilityNode, arg0: List[Tuple[int, List[Tuple[float, float]]]]) -> None"),
    (pykov.VisibilityNode, "__repr__", "(self: pykov.VisibilityNode) -> str"),
    (pykov.AnimationNode, "__init__", "(self: pykov.AnimationNode, arg0: str) -> None"),
    (pykov.AnimationNode, "setBaseMatrix", f"(self: pykov.AnimationNode, arg0: {MATRIX}) -> None"),
    (pykov.AnimationNode, "setPositionAnimation", f"(self: pykov.AnimationNode, arg0: {VEC3_TRACKS}) -> None"),
    (pykov.AnimationNode, "setRotationAnimation",
     "(self: pykov.AnimationNode, arg0: List[Tuple[int, List[Tuple[float, Tuple[float, float, float, float]]]]])"
     " -> None"),
    (pykov.AnimationNode, "setScaleAnimation", f"(self: pykov.AnimationNode, arg0: {VEC3_TRACKS}) -> None"),
    (pykov.AnimationNode, "__repr__", "(self: pykov.AnimationNode) -> str"),
    (pykov.IRenderNode, "__init__", "(self: pykov.IRenderNode) -> None"),
    (pykov.ILight, "__init__", "(self: pykov.ILight) -> None"),
    (pykov.OmniLight, "__init__", "(self: pykov.OmniLight, arg0: str) -> None"),
    (pykov.OmniLight, "setColor", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat3) -> None"),
    (pykov.OmniLight, "setBrightness", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setDistance", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setSpecularAmount", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setSoftness", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setControlNode", "(self: pykov.OmniLight, arg0: pykov.Node) -> None"),
    (pykov.OmniLight, "__repr__", "(self: pykov.OmniLight) -> str"),
    (pykov.SpotLight, "__init__", "(self: pykov.SpotLight, arg0: str) -> None"),
    (pykov.SpotLight, "setColor", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat3) -> None"),
    (pykov.SpotLight, "setBrightness", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setDistance", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setPhi", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setTheta", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setAngles",
     "(self: pykov.SpotLight, arg0: pykov::PropertyFloat, arg1: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setSpecularAmount", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setSoftness", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setControlNode", "(self: pykov.SpotLight, arg0: pykov.Node) -> None"),
    (pykov.SpotLight, "__repr__", "(self: pykov.SpotLight) -> str"),
    (pykov.SegmentsNode, "__init__", "(self: pykov.SegmentsNode, arg0: str) -> None"),
    (pykov.SegmentsNode, "set", "(self: pykov.SegmentsNode, "
     "arg0: List[Tuple[Tuple[float, float, float], Tuple[float, float, float]]]) -> None"),
    (pykov.SegmentsNode, "setControlNode", "(self: pykov.SegmentsNode, arg0: pykov.Node) -> None"),
    (pykov.SegmentsNode, "__repr__", "(self: pykov.SegmentsNode) -> str"),
    (pykov.ShellNode, "__init__", "(self: pykov.ShellNode, arg0: str) -> None"),
    (pykov.ShellNode, "setIndices", "(self: pykov.ShellNode, arg0: List[int]) -> None"),
    (pykov.ShellNode, "setPositions", "(self: pykov.ShellNode, arg0: List[float]) -> None"),
    (pykov.ShellNode, "setControlNode", "(self: pykov.ShellNode, arg0: pykov.Node) -> None"),
    (pykov.ShellNode, "__repr__", "(self: pykov.ShellNode) -> str"),
    (pykov.Connector, "__init__", "(self: pykov.Connector, arg0: str) -> None"),
    (pykov.Connector, "setControlNode", "(self: pykov.Connector, arg0: pykov.Node) -> None"),
    (pykov.Connector, "setPropertyFloat", "(self: pykov.Connector, arg0: str, arg1: float) -> None"),
    (pykov.Connector, "setPropertyString", "(self: pykov.Connector, arg0: str, arg1: str) -> None"),
    (pykov.Connector, "__repr__", "(self: pykov.Connector) -> str"),
    (pykov.Bone, "setMatrix", f"(self: pykov.Bone, arg0: {MATRIX}) -> None"),
    (pykov.Bone, "getName", "(self: pykov.Bone) -> str"),
    (pykov.Bone, "setInvertedBaseBoneMatrix", f"(self: pykov.Bone, arg0: {MATRIX}) -> None"),
    (pykov.Bone, "__repr__", "(self: pykov.Bone) -> str"),
    (pykov.PropertyFloat, "set", "(self: pykov.PropertyFloat, arg0: float) -> None"),
    (pykov.PropertyFloat, "setAnim", "(self: pykov.PropertyFloat, arg0: int, arg1: List[Tuple[float, float]]) -> None"),
    (pykov.PropertyFloat, "__repr__", "(self: pykov.PropertyFloat) -> str"),
    (pykov.PropertyFloat2, "set", "(self: pykov.PropertyFloat2, arg0: Tuple[float, float]) -> None"),
    (pykov.PropertyFloat2, "setAnim",
     "(self: pykov.PropertyFloat2, arg0: int, arg1: List[Tuple[float, Tuple[float, float]]]) -> None"),
    (pykov.PropertyFloat2, "__repr__", "(self: pykov.PropertyFloat2) -> str"),
    (pykov.PropertyFloat3, "set", "(self: pykov.PropertyFloat3, arg0: Tuple[float, float, float]) -> None"),
    (pykov.PropertyFloat3, "setAnim",
     "(self: pykov.PropertyFloat3, arg0: int, arg1: List[Tuple[float, Tuple[float, float, float]]]) -> None"),
    (pykov.PropertyFloat3, "__repr__", "(self: pykov.PropertyFloat3) -> str"),
    (pykov.IBlock, "__init__", "(self: pykov.IBlock) -> None"),
    (pykov.IBlock, "getTypeName", "(self: pykov.IBlock) -> str"),
    (pykov.BaseBlock, "__init__", "(self: pykov.BaseBlock) -> None"),
    (pykov.BaseBlock, "setPositions", f"(self: pykov.BaseBlock, arg0: {F32}) -> None"),
    (pykov.BaseBlock, "setNormals", f"(self: pykov.BaseBlock, arg0: {F32}) -> None"),
    (pykov.BaseBlock, "setAlbedoMapUV", f"(self: pykov.BaseBlock, arg0: {F32}) -> None"),
    (pykov.BaseBlock, "setAlbedoMap", "(self: pykov.BaseBlock, arg0: str) -> None"),
    (pykov.BaseBlock, "setAlbedoMapUVShift", "(self: pykov.BaseBlock, arg0: pykov::PropertyFloat2) -> None"),
    (pykov.BaseBlock, "getTypeName", "(self: pykov.IBlock) -> str"),
    (pykov.BaseBlock, "__repr__", "(self: pykov.BaseBlock) -> str"),
    (pykov.ColorBaseBlock, "setColor", "(self: pykov.ColorBaseBlock, arg0: pykov::PropertyFloat3) -> None"),
    (pykov.FlirBlock, "setFlirMap", "(self: pykov.FlirBlock, arg0: str) -> None"),
    (pykov.DamageBlock, "setPerVertexArguments", f"(self: pykov.DamageBlock, arg0: {F32}) -> None"),
    (pykov.DamageBlock, "setMaskRGBA", "(self: pykov.DamageBlock, arg0: str) -> None"),
    (pykov.DamageBlock, "setArgument", "(self: pykov.DamageBlock, arg0: int) -> None"),
    (pykov.BoneBlock, "setBoneWeights", f"(self: pykov.BoneBlock, arg0: {F32}) -> None"),
    (pykov.BoneBlock, "setBoneIndices", f"(self: pykov.BoneBlock, arg0: {U32}) -> None"),
    (pykov.BoneBlock, "setBones", "(self: pykov.BoneBlock, arg0: list) -> None"),
    (pykov.BoneBlock, "getBoneNames", "(self: pykov.BoneBlock) -> List[str]"),
    (pykov.BoneBlock, "setBoneNames", "(self: pykov.BoneBlock, arg0: List[str]) -> None"),
    (pykov.EmissiveBlock, "setEmissiveMapUV", f"(self: pykov.EmissiveBlock, arg0: {F32}) -> None"),
    (pykov.EmissiveBlock, "setAmount", "(self: pykov.EmissiveBlock, arg0: pykov::PropertyFloat) -> None"),
    (pykov.EmissiveBlock, "setColor", "(self: pykov.EmissiveBlock, arg0: pykov::PropertyFloat3) -> None"),
    (pykov.EmissiveBlock, "setEmissiveType", "(self: pykov.EmissiveBlock, arg0: int) -> None"),
    (pykov.EmissiveColorBlock, "setAmount",
     "(self: pykov.EmissiveColorBlock, arg0: pykov::PropertyFloat) -> None"),
    (pykov.AoBlock, "setAoShift", "(self: pykov.AoBlock, arg0: pykov::PropertyFloat2) -> None"),
    (pykov.DecalBlock, "setDecalShift", "(self: pykov.DecalBlock, arg0: pykov::PropertyFloat2) -> None"),
    (pykov.NormalBlock, "setNormalMapUV", f"(self: pykov.NormalBlock, arg0: {F32}) -> None"),
    (pykov.AormsBlock, "setAormsMap", "(self: pykov.AormsBlock, arg0: str) -> None"),
    (pykov.GlassBlock, "setColorMap", "(self: pykov.GlassBlock, arg0: str) -> None"),
    (pykov.GlassBlock, "setInstrumental", "(self: pykov.GlassBlock, arg0: bool) -> None"),
    (pykov.GlassBlock, "__repr__", "(self: pykov.GlassBlock) -> str"),
]


@pytest.mark.parametrize("cls, name, signature", METHODS, ids=lambda v: getattr(v, "__name__", v))
def test_method_signature(cls, name, signature):
    assert getattr(cls, name).__doc__ == f"{name}{signature}\n"


OVERLOADED = [
    (pykov.Transform, ["(self: pykov.Transform, arg0: str) -> None",
                       f"(self: pykov.Transform, arg0: str, arg1: {MATRIX}) -> None"]),
    (pykov.Bone, ["(self: pykov.Bone, arg0: str) -> None",
                  f"(self: pykov.Bone, arg0: str, arg1: {MATRIX}) -> None"]),
    (pykov.PropertyFloat, ["(self: pykov.PropertyFloat) -> None",
                           "(self: pykov.PropertyFloat, arg0: float) -> None",
                           "(self: pykov.PropertyFloat, arg0: int, arg1: List[Tuple[float, float]]) -> None"]),
    (pykov.PropertyFloat2, ["(self: pykov.PropertyFloat2) -> None",
                            "(self: pykov.PropertyFloat2, arg0: Tuple[float, float]) -> None",
                            "(self: pykov.PropertyFloat2, arg0: int, arg1: List[Tuple[float, Tuple[float, float]]])"
                            " -> None"]),
    (pykov.PropertyFloat3, ["(self: pykov.PropertyFloat3) -> None",
                            "(self: pykov.PropertyFloat3, arg0: Tuple[float, float, float]) -> None",
                            "(self: pykov.PropertyFloat3, arg0: int, "
                            "arg1: List[Tuple[float, Tuple[float, float, float]]]) -> None"]),
]


@pytest.mark.parametrize("cls, overloads", OVERLOADED, ids=lambda v: getattr(v, "__name__", ""))
def test_overloaded_constructors(cls, overloads):
    lines = "".join(f"\n{i}. __init__{text}\n" for i, text in enumerate(overloads, 1))
    assert cls.__init__.__doc__ == "__init__(*args, **kwargs)\nOverloaded function.\n" + lines


def test_classes_have_no_docstrings_and_their_python_bases():
    # A class without a Python base derives from pybind11's own object base.
    plain = pykov.Connector.__bases__[0]
    assert plain.__name__ == "pybind11_object"
    bases = {pykov.Node: plain, pykov.Transform: pykov.Node, pykov.Lod: pykov.Node,
             pykov.NumberRoot: pykov.Node, pykov.VisibilityNode: pykov.Node, pykov.AnimationNode: pykov.Node,
             pykov.Bone: pykov.Node, pykov.IRenderNode: plain, pykov.Connector: plain,
             pykov.PropertyFloat: plain, pykov.PropertyFloat2: plain, pykov.PropertyFloat3: plain,
             pykov.IBlock: plain}
    for block in (pykov.BaseBlock, pykov.ColorBaseBlock, pykov.FlirBlock, pykov.DamageBlock, pykov.BoneBlock,
                  pykov.EmissiveBlock, pykov.EmissiveColorBlock, pykov.AoBlock, pykov.DecalBlock,
                  pykov.NormalBlock, pykov.AormsBlock, pykov.GlassBlock):
        bases[block] = pykov.IBlock
    for cls, base in bases.items():
        assert cls.__bases__ == (base,), cls
        assert cls.__doc__ is None, cls
        assert cls.__module__ == "pykov"
