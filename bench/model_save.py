#!/usr/bin/env python3
"""End-to-end save from Python: a 1000 x 1000 grid of quads whose corners are
each their own vertex (5,988,006 vertices: positions, normals, texture
coordinates and indices as NumPy arrays, a normal map on the same texture
coordinates; once more without the normal map), in one PBR node and in
100, saved with Model.save in generation 10. --grid 708 gives the grid of
about 10^6 triangles (2,999,094 vertices).

Every run is a fresh interpreter, so that its peak memory is its own; the
variants take turns, repetition after repetition. Each run reports:
  convert  handing the arrays to the blocks and nodes (every conversion from
           NumPy happens here),
  build    adding the nodes to the model, which builds them,
  save     Model.save,
  script   convert + build + save,
  cpu      the processor time of every thread of the interpreter over the
           script (on a loaded machine it shows the work apart from the
           waits), and build_cpu over the build,
  peak     the run's peak resident memory from the moment the arrays are
           made (the arrays included, the temporaries of making them not)
           above what it held before, over the bytes of the input arrays,
  after    what it holds above that once the save has returned, over the
           same bytes (the model still holds its geometry),
  kept     what it holds once the save has returned above what it held just
           before the save, over the same bytes (what the save left behind),
  saving   the peak resident memory during the save above what it held just
           before the save, over the same bytes,
  process  the peak resident memory of the whole interpreter, making the
           arrays included, over the same bytes,
against baselines run the same way: a copy of the arrays (numpy.copy) and an
exact weld + write: meshoptimizer's remap of the bit-identical vertices (one
thread, through ctypes; Debian's libmeshoptimizer), the welded arrays and
indices, written to a file with plain writes.

The pykov runs can be repeated with other builds of the module, in the same
interleaved order (--against LABEL=DIR: DIR is that build's python folder),
and --runs keeps only the named kinds of run.

    model_save.py [repetitions] [--grid N] [--runs KIND,...] [--against LABEL=DIR ...]
    (default 3 repetitions; PYTHONPATH must reach pykov)
"""
import argparse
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

from other_builds import add_against, against_builds
from resident_memory import peak_rss, reset_peak, rss

GRID = 1000  # grid points per side: 999 * 999 * 2 triangles (--grid)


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
    cpu = time.process_time()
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
    build_cpu = time.process_time()
    t = time.perf_counter()
    for node, _, _ in built:
        problem = model.addRenderNode(node)
        if problem:
            raise RuntimeError(problem)
    build = milliseconds(t)
    build_cpu = (time.process_time() - build_cpu) * 1000
    before_save = rss()
    peak_before_save = peak_rss()
    process_before_save = process_peak()
    reset_peak()
    t = time.perf_counter()
    problem = model.save(path, 10)
    save = milliseconds(t)
    cpu = (time.process_time() - cpu) * 1000
    if problem:
        raise RuntimeError(problem)
    kept = rss() - before_save
    after = rss() - start_rss
    saving = peak_rss() - before_save
    peak = max(peak_before_save, peak_rss()) - start_rss
    del built, model
    pykov.deinit()
    return {"convert": convert, "build": build, "save": save, "script": convert + build + save, "cpu": cpu,
            "build_cpu": build_cpu,
            "peak": peak / input_bytes, "after": after / input_bytes, "kept": kept / input_bytes,
            "saving": saving / input_bytes, "process": max(process_before_save, process_peak()) / input_bytes,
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
    cpu = time.process_time()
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
    cpu = (time.process_time() - cpu) * 1000
    return {"script": script, "cpu": cpu, "peak": (peak_rss() - start_rss) / input_bytes,
            "after": (rss() - start_rss) / input_bytes, "process": process_peak() / input_bytes}


def run_copy(nodes, path):
    start_rss = rss()
    meshes = grid(nodes)
    input_bytes = sum(a.nbytes for mesh in meshes for a in mesh)
    reset_peak()
    cpu = time.process_time()
    t = time.perf_counter()
    copies = [[np.copy(a) for a in mesh] for mesh in meshes]
    script = milliseconds(t)
    cpu = (time.process_time() - cpu) * 1000
    return {"script": script, "cpu": cpu, "peak": (peak_rss() - start_rss) / input_bytes, "process": process_peak() / input_bytes,
            "copies": len(copies)}


RUNS = {
    "pykov": run_pykov,
    "pykov, no normal map": lambda nodes, path: run_pykov(nodes, path, normal_map=False),
    "exact weld + write": run_exact,
    "numpy.copy": run_copy,
}


def child(kind, nodes, grid_size):
    global GRID
    GRID = grid_size
    fd, path = tempfile.mkstemp(suffix=".kov")
    os.close(fd)
    try:
        result = RUNS[kind](nodes, path)
    finally:
        os.unlink(path)
    print(repr(result))


def arguments(argv):
    parser = argparse.ArgumentParser(description="End-to-end save from Python against its baselines.")
    parser.add_argument("repetitions", nargs="?", type=int, default=3)
    parser.add_argument("--grid", type=int, default=GRID, help="grid points per side (default %(default)s)")
    parser.add_argument("--runs", help="comma-separated kinds of run, of: " + ", ".join(RUNS))
    add_against(parser, "run the pykov kinds again with the module of DIR, named LABEL")
    args = parser.parse_args(argv)
    kinds = args.runs.split(",") if args.runs else list(RUNS)
    unknown = [k for k in kinds if k not in RUNS]
    if unknown:
        parser.error(f"unknown kinds of run: {unknown}")
    return args, kinds, against_builds(parser, args)


def main(argv):
    if len(argv) == 5 and argv[1] == "--child":
        child(argv[2], int(argv[3]), int(argv[4]))
        return 0
    args, kinds, builds = arguments(argv[1:])
    # Each variant: its name, its kind of run and the module folder it runs with.
    variants = [(kind + label, kind, folder) for kind in kinds
                for label, folder in (builds if kind.startswith("pykov") else builds[:1])]
    results = {}
    loads = []
    for _ in range(args.repetitions):
        for nodes in (1, 100):
            for name, kind, folder in variants:
                env = dict(os.environ)
                if folder:
                    env["PYTHONPATH"] = folder
                loads.append(os.getloadavg()[0])
                out = subprocess.run([sys.executable, __file__, "--child", kind, str(nodes), str(args.grid)],
                                     check=True, capture_output=True, text=True, env=env).stdout
                results.setdefault((nodes, name), []).append(eval(out.strip().splitlines()[-1]))
    print(f"grid {args.grid}; load average {min(loads):.1f} to {max(loads):.1f} (median "
          f"{statistics.median(loads):.1f}) on {os.cpu_count()} processors; medians of {args.repetitions} "
          f"interleaved runs; milliseconds, memory over the input arrays' bytes")
    for nodes in (1, 100):
        exact_rows = results.get((nodes, "exact weld + write"))
        exact = statistics.median(r["script"] for r in exact_rows) if exact_rows else None
        exact_cpu = statistics.median(r["cpu"] for r in exact_rows) if exact_rows else None
        for name, _, _ in variants:
            rows = results[(nodes, name)]
            keys = [k for k in rows[0] if k != "copies"]
            summary = "  ".join(f"{k} {statistics.median(r[k] for r in rows):8.2f}" for k in keys)
            ratio = (f"  script/exact {statistics.median(r['script'] for r in rows) / exact:.2f}  cpu/exact "
                     f"{statistics.median(r['cpu'] for r in rows) / exact_cpu:.2f}" if exact else "")
            print(f"{nodes:3} node(s) {name:28} {summary}{ratio}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
