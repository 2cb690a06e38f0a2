#!/usr/bin/env python3
"""Builds a small model with the pykov module and saves it in both file
generations: a transform tree with a transform, an animated node and a
visibility node, a textured mesh with normals, a connector, a spot light, a
shell and a segments node.

    demo.py [output directory]     (default: the current directory)

The module is imported from the Python path (make demo points it at the build).
NumPy is needed for the mesh's arrays.
"""
import math
import sys
import time
from pathlib import Path

import numpy as np

import pykov


def translation(x, y, z):
    """A script matrix: four rows, the translation in the last column (the
    module transposes it into the model's row-vector matrix)."""
    return [(1, 0, 0, x), (0, 1, 0, y), (0, 0, 1, z), (0, 0, 0, 1)]


def box_shell(name, half):
    """A closed box of twelve triangles around the origin."""
    corners = [(x, y, z) for x in (-half, half) for y in (-half, half) for z in (-half, half)]
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    shell = pykov.ShellNode(name)
    shell.setPositions([c for corner in corners for c in corner])
    shell.setIndices([i for a, b, c, d in faces for i in (a, b, c, a, c, d)])
    return shell


def panel(name):
    """A textured square of two triangles facing up, from NumPy arrays."""
    block = pykov.BaseBlock()
    block.setPositions(np.array([-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1], dtype=np.float32))
    block.setNormals(np.tile(np.array([0, 1, 0], dtype=np.float32), 4))
    block.setAlbedoMapUV(np.array([0, 0, 1, 0, 1, 1, 0, 1], dtype=np.float32))
    block.setAlbedoMap("panel_albedo.dds")
    mesh = pykov.PBRNode(name, "def_material")
    mesh.addBlock(block)
    mesh.setIndices(np.array([0, 2, 1, 0, 3, 2], dtype=np.uint32))
    return mesh


def build():
    """The model and a description of what it holds."""
    model = pykov.Model()
    root = model.getRootTransform()

    # root -> body (transform) -> wheel (animated by argument 1)
    #      -> lamp_switch (visible while argument 2 lies in [0.5, 1])
    body = root.addChild(pykov.Transform("body", translation(0, 1, 0)))
    wheel = body.addChild(pykov.AnimationNode("wheel"))
    half_angle = math.pi / 2  # of a half turn about z
    wheel.setRotationAnimation([(1, [(0.0, (1, 0, 0, 0)),
                                     (1.0, (math.cos(half_angle), 0, 0, math.sin(half_angle)))])])
    switch = root.addChild(pykov.VisibilityNode("lamp_switch"))
    switch.setArguments([(2, [(0.5, 1.0)])])

    hub = pykov.Connector("hub")
    hub.setControlNode(wheel)
    hub.setPropertyString("kind", "axle")
    hub.setPropertyFloat("radius", 0.4)
    model.addConnector(hub)

    lamp = pykov.SpotLight("headlight")
    lamp.setColor(pykov.PropertyFloat3((1.0, 0.9, 0.7)))
    lamp.setBrightness(pykov.PropertyFloat(2, [(0.0, 0.0), (1.0, 5.0)]))  # dimmed by argument 2
    lamp.setDistance(pykov.PropertyFloat(30.0))
    lamp.setAngles(pykov.PropertyFloat(0.6), pykov.PropertyFloat(0.25))
    lamp.setControlNode(switch)
    model.addLight(lamp)

    deck = panel("deck")
    deck.setControlNode(body)
    problem = model.addRenderNode(deck)
    if problem:
        raise RuntimeError(problem)

    hull = box_shell("hull", 1.0)
    hull.setControlNode(body)
    model.addShellNode(hull)

    outline = pykov.SegmentsNode("outline")
    outline.set([((-1, 0, -1), (1, 0, -1)), ((1, 0, -1), (1, 0, 1)), ((1, 0, 1), (-1, 0, 1))])
    outline.setControlNode(body)
    model.addSegmentsNode(outline)

    holds = [body, wheel, switch, deck, hub, lamp, hull, outline]
    return model, ", ".join(repr(o) for o in holds)


def main(argv):
    out = Path(argv[1]) if len(argv) > 1 else Path(".")
    out.mkdir(parents=True, exist_ok=True)
    pykov.init()
    try:
        model, description = build()
        print(f"pykov {pykov.get_version()}: {model!r} holding {description}")
        for version in (10, 20):
            path = out / f"demo{version}.kov"
            start = time.perf_counter()
            problem = model.save(str(path), version)
            elapsed = time.perf_counter() - start
            if problem:
                print(f"generation {version}: not saved: {problem}", file=sys.stderr)
                return 1
            print(f"saved {path} (generation {version}, {path.stat().st_size} bytes) in {elapsed * 1000:.2f} ms")
    finally:
        pykov.deinit()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
