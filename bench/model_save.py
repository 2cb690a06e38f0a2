#!/usr/bin/env python3
"""End-to-end save from Python: a 1000 x 1000 grid of quads whose corners are
each their own vertex (5,988,006 vertices: positions, normals, texture
coordinates and indices as NumPy arrays, a normal map on the same texture
coordinates; once more without the normal map), in one PBR node and in
100, saved with Model.save in generation 10.

Every run is a fresh interpreter, so that its peak memory is its own; the
variants take turns, repetition after repetition. Each run reports:
  convert  handing the arrays to the blocks and nodes (every conversion from
           NumPy happens here),
  build    adding the nodes to the model, which builds them,
  save     Model.save,
  script   convert + build + save,
  peak     the run's peak resident memory from the moment the arrays are
           made (the arrays included, the temporaries of making them not)
           above what it held before, over the bytes of the input arrays,
  after    what it holds above that once the save has returned, over the
           same bytes (the model still holds its geometry),
  process  the peak resident memory of the whole interpreter, making the
           arrays included, over the same bytes,
against baselines run the same way: a copy of the arrays (numpy.copy) and an
exact weld + write: meshoptimizer's remap of the bit-identical vertices (one
thread, through ctypes; Debian's libmeshoptimizer), the welded arrays and
indices, written to a file with plain writes.

    model_save.py [repetitions]     (default 3; PYTHONPATH must reach pykov)
"""
import ctypes
import ctypes.util
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

GRID = 1000  # grid points per side: 999 * 999 * 2 triangles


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


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def reset_peak():
    """The peak resident memory starts again from what is resident now (so the
    temporaries of making the arrays do not count)."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def peak_rss():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM")


def process_peak():
    """The peak resident memory of the whole process, from its start."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def milliseconds(start):
    return (time.perf_counter() - start) * 1000


def run_pykov(nodes, path, normal_map=True):
    import pykov

    pykov.init()
    start_rss = rss()
    meshes = grid(nodes)
    input_bytes = sum(a.nbytes for mesh in meshes for a in mesh)
    reset_peak()
    model = pykov.Model()
    root = model.getRootTransform()
    t = time.perf_counter()
    built = []
    for k, (positions, normals, uvs, indices) in enumerate(meshes):
        base = pykov.BaseBlock()
        base.setPositions(positions)
        base.setNormals(normals)
        base.setAlbedoMapUV(uvs)
        base.setAlbedoMap("paint.dds")
        node = pykov.PBRNode(f"mesh{k}", "def_material")
        node.addBlock(base)
        normal = None
        if normal_map:
            normal = pykov.NormalBlock()
            normal.setNormalMapUV(uvs)
            normal.setNormalMap("paint_normal.dds")
            node.addBlock(normal)
        node.setIndices(indices)
        node.setControlNode(root)
        built.append((node, base, normal))
    convert = milliseconds(t)
    t = time.perf_counter()
    for node, _, _ in built:
        problem = model.addRenderNode(node)
        if problem:
            raise RuntimeError(problem)
    build = milliseconds(t)
    t = time.perf_counter()
    problem = model.save(path, 10)
    save = milliseconds(t)
    if problem:
        raise RuntimeError(problem)
    after = rss() - start_rss
    peak = peak_rss() - start_rss
    del built, model
    pykov.deinit()
    return {"convert": convert, "build": build, "save": save, "script": convert + build + save,
            "peak": peak / input_bytes, "after": after / input_bytes, "process": process_peak() / input_bytes,
            "file_MB": os.path.getsize(path) / 1e6}


class Stream(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("stride", ctypes.c_size_t)]


def run_exact(nodes, path):
    lib = ctypes.CDLL(ctypes.util.find_library("meshoptimizer"))
    lib.meshopt_generateVertexRemapMulti.restype = ctypes.c_size_t
    start_rss = rss()
    meshes = grid(nodes)
    input_bytes = sum(a.nbytes for mesh in meshes for a in mesh)
    reset_peak()
    t = time.perf_counter()
    with open(path, "wb") as out:
        for positions, normals, uvs, indices in meshes:
            n = indices.size
            arrays = [(positions, 12), (normals, 12), (uvs, 8)]
            streams = (Stream * 3)(*[Stream(a.ctypes.data, size, size) for a, size in arrays])
            remap = np.empty(n, dtype=np.uint32)
            unique = lib.meshopt_generateVertexRemapMulti(
                ctypes.c_void_p(remap.ctypes.data), ctypes.c_void_p(indices.ctypes.data), ctypes.c_size_t(n),
                ctypes.c_size_t(n), streams, ctypes.c_size_t(3))
            for a, size in arrays:
                welded = np.empty(unique * size // 4, dtype=np.float32)
                lib.meshopt_remapVertexBuffer(ctypes.c_void_p(welded.ctypes.data), ctypes.c_void_p(a.ctypes.data),
                                              ctypes.c_size_t(n), ctypes.c_size_t(size),
                                              ctypes.c_void_p(remap.ctypes.data))
                out.write(welded.data)
            rewritten = np.empty(n, dtype=np.uint32)
            lib.meshopt_remapIndexBuffer(ctypes.c_void_p(rewritten.ctypes.data), ctypes.c_void_p(indices.ctypes.data),
                                         ctypes.c_size_t(n), ctypes.c_void_p(remap.ctypes.data))
            out.write(rewritten.data)
    script = milliseconds(t)
    return {"script": script, "peak": (peak_rss() - start_rss) / input_bytes,
            "after": (rss() - start_rss) / input_bytes, "process": process_peak() / input_bytes}


def run_copy(nodes, path):
    start_rss = rss()
    meshes = grid(nodes)
    input_bytes = sum(a.nbytes for mesh in meshes for a in mesh)
    reset_peak()
    t = time.perf_counter()
    copies = [[np.copy(a) for a in mesh] for mesh in meshes]
    script = milliseconds(t)
    return {"script": script, "peak": (peak_rss() - start_rss) / input_bytes, "process": process_peak() / input_bytes,
            "copies": len(copies)}


RUNS = {
    "pykov": run_pykov,
    "pykov, no normal map": lambda nodes, path: run_pykov(nodes, path, normal_map=False),
    "exact weld + write": run_exact,
    "numpy.copy": run_copy,
}


def child(kind, nodes):
    fd, path = tempfile.mkstemp(suffix=".kov")
    os.close(fd)
    try:
        result = RUNS[kind](nodes, path)
    finally:
        os.unlink(path)
    print(repr(result))


def main(argv):
    if len(argv) == 4 and argv[1] == "--child":
        child(argv[2], int(argv[3]))
        return 0
    repetitions = int(argv[1]) if len(argv) > 1 else 3
    results = {}
    loads = []
    for _ in range(repetitions):
        for nodes in (1, 100):
            for kind in RUNS:
                loads.append(os.getloadavg()[0])
                out = subprocess.run([sys.executable, __file__, "--child", kind, str(nodes)], check=True,
                                     capture_output=True, text=True).stdout
                results.setdefault((nodes, kind), []).append(eval(out.strip().splitlines()[-1]))
    print(f"load average {min(loads):.1f} to {max(loads):.1f} (median {statistics.median(loads):.1f}) on "
          f"{os.cpu_count()} processors; medians of {repetitions} interleaved runs; milliseconds, memory "
          f"over the input arrays' bytes")
    for nodes in (1, 100):
        exact = statistics.median(r["script"] for r in results[(nodes, "exact weld + write")])
        for kind in RUNS:
            rows = results[(nodes, kind)]
            keys = [k for k in rows[0] if k != "copies"]
            summary = "  ".join(f"{k} {statistics.median(r[k] for r in rows):8.2f}" for k in keys)
            ratio = statistics.median(r["script"] for r in rows) / exact
            print(f"{nodes:3} node(s) {kind:20} {summary}  script/exact {ratio:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
