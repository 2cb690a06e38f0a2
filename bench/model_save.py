#!/usr/bin/env python3
"""End-to-end save from Python: about 10^6 triangles built from NumPy arrays
(positions, normals, texture coordinates, indices) in one PBR node and in 100,
saved with Model.save in generation 10.

Each pass is timed apart, for every variant and repetition:
  arrays  making the NumPy arrays of the mesh (a grid whose triangles each
          have their own corners, so the weld has work),
  convert handing the arrays to the blocks and nodes (every conversion from
          NumPy happens here),
  add     adding the nodes to the model, which builds them,
  save    Model.save (its own steps are timed apart by bench_model_save, the
          C++ benchmark of the same mesh),
against two baselines measured in the same run: one copy of the arrays
(numpy.copy) and a plain write of as many bytes as the save wrote.

    model_save.py [repetitions]     (default 3; PYTHONPATH must reach pykov)
"""
import os
import statistics
import sys
import tempfile
import time

import numpy as np

import pykov

GRID = 708  # grid points per side: 707 * 707 * 2 triangles


def grid_rows(row0, row1):
    """Positions (x, y, z per corner), normals, texture coordinates and
    indices of rows [row0, row1) of quads."""
    step = 1.0 / (GRID - 1)
    x, y = np.meshgrid(np.arange(GRID - 1, dtype=np.float32), np.arange(row0, row1, dtype=np.float32))
    x, y = x.ravel(), y.ravel()
    corners = np.array([(0, 0), (1, 0), (0, 1), (1, 0), (1, 1), (0, 1)], dtype=np.float32)
    u = (x[:, None] + corners[:, 0]) * step
    v = (y[:, None] + corners[:, 1]) * step
    positions = np.stack([u * 10, v * 10, np.zeros_like(u)], axis=-1).reshape(-1).astype(np.float32)
    normals = np.tile(np.array([0, 0, 1], dtype=np.float32), positions.size // 3)
    uvs = np.stack([u, v], axis=-1).reshape(-1).astype(np.float32)
    indices = np.arange(positions.size // 3, dtype=np.uint32)
    return positions, normals, uvs, indices


def grid(nodes):
    return [grid_rows(k * (GRID - 1) // nodes, (k + 1) * (GRID - 1) // nodes) for k in range(nodes)]


def convert(model, meshes):
    """The PBR nodes with their arrays: every conversion from NumPy."""
    root = model.getRootTransform()
    nodes = []
    for k, (positions, normals, uvs, indices) in enumerate(meshes):
        block = pykov.BaseBlock()
        block.setPositions(positions)
        block.setNormals(normals)
        block.setAlbedoMapUV(uvs)
        block.setAlbedoMap("paint.dds")
        node = pykov.PBRNode(f"mesh{k}", "def_material")
        node.addBlock(block)
        node.setIndices(indices)
        node.setControlNode(root)
        nodes.append(node)
    return nodes


def add(model, nodes):
    for node in nodes:
        problem = model.addRenderNode(node)
        if problem:
            raise RuntimeError(problem)


def timed(run):
    start = time.perf_counter()
    result = run()
    return result, (time.perf_counter() - start) * 1000


def plain_write(path, size):
    data = b"k" * size
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    repetitions = int(argv[1]) if len(argv) > 1 else 3
    pykov.init()
    out = tempfile.NamedTemporaryFile(suffix=".kov", delete=False)
    out.close()
    try:
        print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors; "
              f"milliseconds, median of {repetitions}")
        for nodes in (1, 100):
            times = {"arrays": [], "convert": [], "add": [], "save": [], "copy": [], "write": []}
            for _ in range(repetitions):
                meshes, ms = timed(lambda: grid(nodes))
                times["arrays"].append(ms)
                triangles = sum(mesh[3].size for mesh in meshes) // 3
                _, ms = timed(lambda: [[np.copy(array) for array in mesh] for mesh in meshes])
                times["copy"].append(ms)
                model = pykov.Model()
                built, ms = timed(lambda: convert(model, meshes))
                times["convert"].append(ms)
                _, ms = timed(lambda: add(model, built))
                times["add"].append(ms)
                problem, ms = timed(lambda: model.save(out.name, 10))
                if problem:
                    print(f"save failed: {problem}", file=sys.stderr)
                    return 1
                times["save"].append(ms)
                size = os.path.getsize(out.name)
                _, ms = timed(lambda: plain_write(out.name, size))
                times["write"].append(ms)
                del model, meshes, built
            summary = "  ".join(f"{name} {statistics.median(values):9.1f}" for name, values in times.items())
            print(f"{nodes:3} PBR node(s), {triangles} triangles, {size / 1e6:.1f} MB: {summary}")
    finally:
        os.unlink(out.name)
        pykov.deinit()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
