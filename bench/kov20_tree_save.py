#!/usr/bin/env python3
"""Model.save of a large transform tree in generation 20, against the
generation-10 save of the same tree.

The shape: N nodes "n<i>" under the root, in chains of 50 (each chain hangs
from the root, each node from the one before it); every tenth node is a
VisibilityNode with one argument, the others AnimationNodes with one
position channel of 20 keys of varied values; a Connector "c<k>" on the last
node of each chain. Sizes 20,000, 80,000 and 320,000 nodes by default.

Every run is a fresh interpreter that builds the model, then times one
Model.save alone. Each run reports:
  save     Model.save, milliseconds,
  file_MB  the size of the file written,
  saving   the peak resident memory during the save above what the
           interpreter held just before it, in MB,
  per_byte saving over the file's bytes.
The generation-10 save of the same tree is the baseline, measured in the same
run (its ratio to generation 20 is printed per size), and so is a plain write
of as many bytes as the generation-20 save wrote. The saves can be repeated
with other builds of the module, in the same interleaved order (--against
LABEL=DIR: DIR is that build's python folder).

    kov20_tree_save.py [repetitions] [--sizes N,...] [--against LABEL=DIR ...]
    (default 3 repetitions; PYTHONPATH must reach pykov)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from other_builds import add_against, against_builds
from resident_memory import peak_rss, reset_peak, rss

SIZES = (20000, 80000, 320000)
CHAIN = 50
KEYS = 20


def build(count):
    import pykov

    model = pykov.Model()
    root = model.getRootTransform()
    held = [model, root]
    below = root
    for i in range(count):
        if i % CHAIN == 0:
            below = root
        if i % 10 == 9:
            node = pykov.VisibilityNode(f"n{i}")
            node.setArguments([(i % 7, [(0.0, 1.0), (0.5, 0.0)])])
        else:
            node = pykov.AnimationNode(f"n{i}")
            keys = []
            for k in range(KEYS):
                h = (i * 2654435761 + k * 40503) % 1000003
                keys.append((k * 0.05, (h * 0.001, (h % 977) * 0.01 + k, ((h >> 3) % 101) * 0.1 - i * 0.001)))
            node.setPositionAnimation([(i % 13, keys)])
        below.addChild(node)
        held.append(node)
        below = node
        if i % CHAIN == CHAIN - 1 or i == count - 1:
            hub = pykov.Connector(f"c{i // CHAIN}")
            hub.setControlNode(node)
            model.addConnector(hub)
            held.append(hub)
    return held


def run_save(count, version, path):
    import pykov

    pykov.init()
    held = build(count)
    model = held[0]
    before = rss()
    reset_peak()
    t = time.perf_counter()
    problem = model.save(path, version)
    save = (time.perf_counter() - t) * 1000
    if problem:
        raise RuntimeError(problem)
    saving = peak_rss() - before
    size = os.path.getsize(path)
    del held, model
    pykov.deinit()
    return {"save": save, "file_MB": size / 1e6, "saving": saving / 1e6, "per_byte": saving / size}


def run_write(count, size, path):
    data = b"k" * size
    t = time.perf_counter()
    with open(path, "wb") as f:
        f.write(data)
    return {"save": (time.perf_counter() - t) * 1000}


def child(kind, count, size):
    fd, path = tempfile.mkstemp(suffix=".kov")
    os.close(fd)
    try:
        if kind == "write":
            result = run_write(count, size, path)
        else:
            result = run_save(count, int(kind), path)
    finally:
        os.unlink(path)
    print(repr(result))


def arguments(argv):
    parser = argparse.ArgumentParser(description="Generation-20 save of a large tree against its baselines.")
    parser.add_argument("repetitions", nargs="?", type=int, default=3)
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)), help="node counts (default %(default)s)")
    add_against(parser, "run the saves again with the module of DIR, named LABEL")
    args = parser.parse_args(argv)
    sizes = [int(s) for s in args.sizes.split(",")]
    return args, sizes, against_builds(parser, args)


def main(argv):
    if len(argv) == 5 and argv[1] == "--child":
        child(argv[2], int(argv[3]), int(argv[4]))
        return 0
    args, sizes, builds = arguments(argv[1:])
    variants = [(f"gen{version}{label}", version, folder) for label, folder in builds for version in ("20", "10")]
    results = {}
    loads = []

    def run(name, kind, count, folder, size=0):
        env = dict(os.environ)
        if folder:
            env["PYTHONPATH"] = folder
        loads.append(os.getloadavg()[0])
        out = subprocess.run([sys.executable, __file__, "--child", kind, str(count), str(size)],
                             check=True, capture_output=True, text=True, env=env).stdout
        results.setdefault((count, name), []).append(eval(out.strip().splitlines()[-1]))

    for _ in range(args.repetitions):
        for count in sizes:
            for name, kind, folder in variants:
                run(name, kind, count, folder)
            run("write", "write", count, None, int(results[(count, "gen20")][-1]["file_MB"] * 1e6))
    print(f"load average {min(loads):.1f} to {max(loads):.1f} (median {statistics.median(loads):.1f}) on "
          f"{os.cpu_count()} processors; medians of {args.repetitions} interleaved runs")
    names = [name for name, _, _ in variants] + ["write"]
    median = {(count, name): {k: statistics.median(r[k] for r in results[(count, name)])
                              for k in results[(count, name)][0]} for count in sizes for name in names}
    for count in sizes:
        for name in names:
            row = median[(count, name)]
            summary = "  ".join(f"{k} {v:9.2f}" for k, v in row.items())
            ratio = ""
            if name.startswith("gen20"):
                baseline = median[(count, "gen10" + name[len("gen20"):])]["save"]
                ratio = f"  /gen10 {row['save'] / baseline:.2f}"
            print(f"{count:7} nodes {name:14} {summary}{ratio}")
    for name in names:
        steps = [f"{median[(b, name)]['save'] / median[(a, name)]['save']:.2f}" for a, b in zip(sizes, sizes[1:])]
        print(f"growth of {name:14} per step of the sizes: {' '.join(steps)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
