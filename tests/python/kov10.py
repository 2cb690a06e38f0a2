"""A reader of generation-10 KOV files for the tests.

It reads the records the object model writes: the string table, the root
record with its boxes and materials, the transform tree (plain, transform,
bone, level-of-detail and visibility nodes) with its parent numbers, and the
leaf categories with their connector, light, shell, segments, render-node,
number-node, skin-node and fake-light records. Every byte is read: a record of another kind, a string index past
the table or bytes left over fail the read with an AssertionError, so a test
that reads a file also checks its layout.
"""
import struct
from types import SimpleNamespace

# Floats of each property value, by class name; strings are read apart.
PROPERTY_FLOATS = {
    "model::Property<float>": 1,
    "model::Property<osg::Vec2f>": 2,
    "model::Property<osg::Vec3f>": 3,
    "model::Property<osg::Vec4f>": 4,
}
ANIMATED_FLOATS = {
    "model::AnimatedProperty<float>": 1,
    "model::AnimatedProperty<osg::Vec2f>": 2,
    "model::AnimatedProperty<osg::Vec3f>": 3,
    "model::AnimatedProperty<osg::Vec4f>": 4,
}
NO_LINK = 0xFFFFFFFF


class Cursor:
    """Reads little-endian values from a byte string, failing at its end."""

    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.strings = []

    def take(self, size):
        assert self.pos + size <= len(self.data), f"record runs past the end of the file at {self.pos}"
        chunk = self.data[self.pos:self.pos + size]
        self.pos += size
        return chunk

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))

    def u8(self):
        return self.unpack("B")[0]

    def u32(self):
        return self.unpack("I")[0]

    def i32(self):
        return self.unpack("i")[0]

    def f32(self, count):
        return self.unpack(f"{count}f")

    def f64(self, count):
        return self.unpack(f"{count}d")

    def string(self):
        index = self.u32()
        assert index < len(self.strings), f"string index {index} past the table at {self.pos - 4}"
        return self.strings[index]

    def name(self):
        return self.take(self.u32()).decode()


def _property(cur):
    cls, name = cur.string(), cur.string()
    if cls in PROPERTY_FLOATS:
        values = cur.f32(PROPERTY_FLOATS[cls])
        value = values[0] if len(values) == 1 else values
    elif cls == "model::Property<unsigned int>":
        value = cur.u32()
    elif cls == "model::Property<const char*>":
        value = cur.string()
    elif cls == "model::ArgumentProperty":
        value = cur.u32()
        assert cur.u32() == value
    elif cls in ANIMATED_FLOATS:
        argument, count = cur.u32(), cur.u32()
        keys = [(cur.f64(1)[0], cur.f32(ANIMATED_FLOATS[cls])) for _ in range(count)]
        value = (argument, keys)
    else:
        raise AssertionError(f"unknown property class {cls!r}")
    return name, value


def _properties(cur):
    """A property list record as a dict of name to value, in list order."""
    return dict(_property(cur) for _ in range(cur.u32()))


def _vertex_format(cur):
    assert cur.u32() == 27
    return list(cur.take(27))


def _texture(cur):
    index, name = cur.i32(), cur.string()
    settings, matrix = cur.unpack("4I"), cur.f32(16)
    return SimpleNamespace(index=index, name=name, settings=settings, matrix=matrix)


def _material(cur):
    material = SimpleNamespace(textures={}, billboard=None, decal=0)
    for _ in range(cur.u32()):
        tag = cur.string()
        if tag == "BLENDING":
            material.blending = cur.u8()
        elif tag == "DEPTH_BIAS":
            material.depth_bias = cur.u32()
        elif tag == "VERTEX_FORMAT":
            material.vertex_format = _vertex_format(cur)
        elif tag == "TEXTURE_COORDINATES_CHANNELS":
            assert cur.u32() == 13
            material.channels = cur.unpack("13I")
        elif tag == "MATERIAL_NAME":
            material.material_name = cur.string()
        elif tag == "NAME":
            material.name = cur.string()
        elif tag == "SHADOWS":
            material.shadows = cur.u8()
        elif tag == "TEXTURES":
            for _ in range(cur.u32()):
                slot = cur.u32()
                material.textures[slot] = _texture(cur)
        elif tag == "UNIFORMS":
            material.uniforms = _properties(cur)
        elif tag == "ANIMATED_UNIFORMS":
            material.animated_uniforms = _properties(cur)
        elif tag == "BILLBOARD":
            material.billboard = (cur.u8(), cur.u8())
        elif tag == "DECAL":
            material.decal = cur.u8()
        else:
            raise AssertionError(f"unknown material field {tag!r}")
    return material


def _head(cur, cls):
    node = SimpleNamespace(cls=cls, name=cur.name())
    assert cur.u32() == 0
    node.properties = _properties(cur)
    return node


def _vertices(cur):
    count, stride = cur.u32(), cur.u32()
    stream = cur.f32(count * stride)
    return [stream[i * stride:(i + 1) * stride] for i in range(count)]


def _indices(cur):
    code, count, primitive = cur.u8(), cur.u32(), cur.u32()
    assert code in (0, 1, 2), f"index width code {code}"
    return primitive, list(cur.unpack(f"{count}{'BHI'[code]}"))


def _tree_node(cur):
    node = _head(cur, cur.string())
    if node.cls in ("model::TransformNode", "model::Bone"):
        node.matrix = cur.f64(16)
    if node.cls == "model::Bone":
        node.bone_matrix = cur.f64(16)
    elif node.cls == "model::LodNode":
        node.ranges = [cur.f64(2) for _ in range(cur.u32())]
    elif node.cls == "model::ArgVisibilityNode":
        # Argument to its ranges, each (from, to).
        node.visibility = {}
        for _ in range(cur.u32()):
            argument, count = cur.u32(), cur.u32()
            node.visibility[argument] = [cur.f64(2) for _ in range(count)]
    elif node.cls not in ("model::Node", "model::TransformNode"):
        raise AssertionError(f"tree node of class {node.cls!r}")
    return node


FAKE_LIGHTS = ("model::FakeOmniLightsNode", "model::AnimatedFakeOmniLightsNode", "model::FakeSpotLightsNode",
               "model::AnimatedFakeSpotLightsNode")


def _fake_lights(cur, node):
    """The rest of a fake-light set's record: its links (control node, and
    for spot lights the direction), its lights and, for the animated kinds,
    the argument and the samples."""
    spot = "Spot" in node.cls
    assert cur.u32() == 0
    node.material = cur.u32()
    node.links = []
    for _ in range(cur.u32()):
        control, zero = cur.u32(), cur.u32()
        assert zero == 0
        node.links.append((control, cur.f32(3)) if spot else control)
    node.lights = []
    for _ in range(cur.u32()):
        light = SimpleNamespace(position=cur.f64(3), uv0=cur.f32(2), uv1=cur.f32(2), size=cur.f32(1)[0],
                                link=cur.u32())
        if spot:
            light.back_uv0, light.back_uv1, light.back_side = cur.f32(2), cur.f32(2), cur.u8()
        node.lights.append(light)
    if "Animated" in node.cls:
        node.argument, per_light = cur.u32(), cur.u32()
        assert per_light == 128
        node.samples = cur.f32(cur.u32())
    return node


def _leaf(cur):
    node = _head(cur, cur.string())
    if node.cls == "model::Connector":
        node.control = cur.u32()
        assert cur.u32() == 0
        return node
    if node.cls == "model::LightNode":
        node.control, node.light_type = cur.u32(), cur.u8()
        assert cur.u32() == 7
        node.parameters = [_property(cur) for _ in range(7)]
        node.texture = _texture(cur) if cur.u8() else None
        return node
    if node.cls == "model::SegmentsNode":
        node.control = cur.u32()
        node.segments = [cur.f32(6) for _ in range(cur.u32())]
        return node
    if node.cls == "model::ShellNode":
        node.control = cur.u32()
        node.vertex_format = _vertex_format(cur)
        node.vertices = _vertices(cur)
        node.primitive, node.indices = _indices(cur)
        return node
    if node.cls in FAKE_LIGHTS:
        return _fake_lights(cur, node)
    assert node.cls in ("model::RenderNode", "model::NumberNode", "model::SkinNode"), f"leaf of class {node.cls!r}"
    assert cur.u32() == 0
    node.material = cur.u32()
    if node.cls != "model::SkinNode":
        count = cur.u32()
        if count == 1:
            node.links = [cur.unpack("Ii")]
        else:
            node.links = []
            for _ in range(count):
                control, zero, value = cur.unpack("IIi")
                assert zero == 0
                node.links.append((control, value))
    else:
        node.bones = list(cur.unpack(f"{cur.u32()}I"))
        node.value = cur.i32()
        # The skin node's own box is written only when set, and nothing
        # that saves a model sets it.
    node.vertices = _vertices(cur)
    node.primitive, node.indices = _indices(cur)
    if node.cls == "model::NumberNode":
        # Per link its control records (first argument, first value, second
        # argument, second value).
        node.controls = [[cur.unpack("ifif") for _ in range(cur.u32())] for _ in node.links]
    return node


def read(data):
    """The content of a generation-10 file as nested namespaces."""
    cur = Cursor(data)
    assert cur.take(3) == b"KOV", "no KOV signature"
    assert cur.unpack("H")[0] == 10, "not generation 10"
    table = cur.take(cur.u32())
    assert table.endswith(b"\0") or not table
    cur.strings = [s.decode() for s in table.split(b"\0")[:-1]]
    assert len(set(cur.strings)) == len(cur.strings), "a string stands twice in the table"
    assert cur.unpack("Q")[0] == 0

    assert cur.string() == "model::RootNode"
    root = _head(cur, "model::RootNode")
    corners = cur.f64(18)
    root.bbox, root.user_box, root.light_box = corners[0:6], corners[6:12], corners[12:18]
    root.materials = [_material(cur) for _ in range(cur.u32())]
    assert cur.u32() == 0
    root.handles = cur.u32()

    count = cur.u32()
    tree = [_tree_node(cur) for _ in range(count)]
    for node in tree:
        node.parent = cur.u32()

    categories = {}
    for _ in range(cur.u32()):
        name = cur.string()
        assert name not in categories
        categories[name] = [_leaf(cur) for _ in range(cur.u32())]
    assert cur.pos == len(data), f"{len(data) - cur.pos} bytes after the last record"
    return SimpleNamespace(strings=cur.strings, root=root, tree=tree, categories=categories)
