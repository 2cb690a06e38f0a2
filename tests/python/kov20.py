"""A reader of generation-20 KOV files for the tests.

It reads the header (argument handles and the three boxes), the data blob,
the two trees of the "TRTR" section (the rest tree, then the visibility tree)
with their node records and child lists, and the connector records with
their anchor in the visibility tree and their parent in the rest tree. Names,
string values and key arrays are resolved from the blob. Every byte is read:
a record of another kind, an offset past the blob or bytes left over fail
the read with an AssertionError.
"""
import struct
from types import SimpleNamespace

import kov10

# Floats of each static property value, by tag.
PROPERTY_FLOATS = {"FLT1": 1, "FLT2": 2, "FLT3": 3, "FLT4": 4}
ANIMATED_FLOATS = {"AFL1": 1, "AFL2": 2, "AFL3": 3, "AFL4": 4}


class _Cursor(kov10.Cursor):
    def __init__(self, data):
        super().__init__(data)
        self.blob = b""

    def u64(self):
        return self.unpack("Q")[0]

    def tag(self):
        return self.take(4).decode("ascii")

    def text(self):
        """A blob offset naming a NUL-terminated text."""
        offset = self.u32()
        end = self.blob.find(b"\0", offset)
        assert offset < len(self.blob) and end >= 0, f"text offset {offset} past the blob at {self.pos - 4}"
        return self.blob[offset:end].decode()

    def floats(self, offset, count):
        """count floats of the blob at offset."""
        assert offset + 4 * count <= len(self.blob), f"array at {offset} runs past the blob"
        return struct.unpack_from(f"<{count}f", self.blob, offset)


def _track(cur, width):
    """A key track: (time, values) per key."""
    count, times, values = cur.u32(), cur.u32(), cur.u32()
    t = cur.floats(times, count)
    v = cur.floats(values, count * width)
    return [(t[i], v[i * width:(i + 1) * width]) for i in range(count)]


def _properties(cur):
    """A property list as a dict of name to value, in list order."""
    properties = {}
    for _ in range(cur.u32()):
        tag, name = cur.tag(), cur.text()
        if tag in PROPERTY_FLOATS:
            values = cur.f32(PROPERTY_FLOATS[tag])
            value = values[0] if len(values) == 1 else values
        elif tag in ("INT1", "AARG"):
            value = cur.u32()
        elif tag == "STRG":
            value = cur.text()
        elif tag in ANIMATED_FLOATS:
            argument = cur.u32()
            value = (argument, _track(cur, ANIMATED_FLOATS[tag]))
        else:
            raise AssertionError(f"unknown property tag {tag!r}")
        properties[name] = value
    return properties


def _node(cur):
    node = SimpleNamespace(tag=cur.tag(), name=cur.text())
    if node.tag == "ANVS":
        # Argument to its ranges, each (from, to).
        node.visibility = {}
        for _ in range(cur.u32()):
            argument, count, offset = cur.u32(), cur.u64(), cur.u64()
            values = cur.floats(offset, 2 * count)
            node.visibility[argument] = [values[2 * i:2 * i + 2] for i in range(count)]
        return node
    assert node.tag in ("NODE", "TRND", "BONE", "ANND", "ANBN"), f"tree node tagged {node.tag!r}"
    node.properties = _properties(cur)
    if node.tag == "NODE":
        return node
    node.matrix = cur.f32(16)
    if node.tag in ("ANND", "ANBN"):
        node.position, node.rotation, node.scale_orientation, node.scale = \
            cur.f32(3), cur.f32(4), cur.f32(4), cur.f32(3)
        node.positions = [(cur.u32(), _track(cur, 3)) for _ in range(cur.u32())]
        node.rotations = [(cur.u32(), _track(cur, 4)) for _ in range(cur.u32())]
        node.scales = [(cur.u32(), _track(cur, 4), _track(cur, 3)) for _ in range(cur.u32())]
    if node.tag in ("BONE", "ANBN"):
        node.bone_matrix = cur.f32(16)
    return node


def _tree(cur):
    """The nodes of one tree in file order, each with its children as nodes
    and its parent (None for the root)."""
    nodes = [_node(cur) for _ in range(cur.u32())]
    for node in nodes:
        node.parent = None
    for position, node in enumerate(nodes):
        assert cur.u32() == position
        node.children = [nodes[cur.u32()] for _ in range(cur.u32())]
        for child in node.children:
            assert child.parent is None, f"node {child.name!r} has two parents"
            child.parent = node
    roots = [node for node in nodes if node.parent is None]
    assert len(roots) == 1, f"{len(roots)} roots in one tree"
    return SimpleNamespace(nodes=nodes, root=roots[0])


def read(data):
    """The content of a generation-20 file as nested namespaces."""
    cur = _Cursor(data)
    assert cur.take(8) == b"KOV2\0\0\0\0", "no KOV2 signature"
    handles = cur.u32()
    boxes = cur.f32(18)
    assert cur.tag() == "BUFF"
    cur.blob = cur.take(cur.u32())
    assert cur.tag() == "TRTR"
    assert cur.u64() == 0
    rest, visibility = _tree(cur), _tree(cur)
    connectors = []
    while cur.pos < len(data):
        connector = SimpleNamespace(tag=cur.tag(), name=cur.text())
        assert connector.tag == "CONN", f"connector tagged {connector.tag!r}"
        connector.properties = _properties(cur)
        connector.anchor = visibility.nodes[cur.u32()]
        connector.parent = rest.nodes[cur.u32()]
        connectors.append(connector)
    return SimpleNamespace(handles=handles, bbox=boxes[0:6], user_box=boxes[6:12], light_box=boxes[12:18],
                           rest=rest, visibility=visibility, connectors=connectors)
