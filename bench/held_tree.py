#!/usr/bin/env python3
"""Many node objects under the held root object of a model: N transforms
under the root, each with a connector, built from Python, saved in
generation 20 and dropped, at N = 20,000 and 80,000. Work that grows with N
per node stays near 4x from N to 4N; anything that searches per node grows
near 16x.

Each pass is timed apart, for every N and repetition:
  nodes   making the transforms under the root and a connector on each,
  adds    adding the connectors to the model,
  save    Model.save in generation 20,
  drop    dropping the model, the root object and the connectors, and one
          collection of the cycle collector,
against two baselines measured in the same run: making and dropping as many
plain Python objects with an attribute each (two per transform), and a plain
write of as many bytes as the save wrote. The peak resident size follows.

    held_tree.py [repetitions]     (default 3; PYTHONPATH must reach pykov)
"""
import gc
import os
import resource
import statistics
import sys
import tempfile
import time

import pykov

SIZES = (20000, 80000)
MATRIX = [(1, 0, 0, 1), (0, 1, 0, 2), (0, 0, 1, 3), (0, 0, 0, 1)]


class Plain:
    def __init__(self, name):
        self.name = name


def timed(run):
    start = time.perf_counter()
    result = run()
    return result, (time.perf_counter() - start) * 1000


def nodes(count):
    model = pykov.Model()
    root = model.getRootTransform()
    hubs = []
    for i in range(count):
        node = root.addChild(pykov.Transform(f"t{i}", MATRIX))
        hub = pykov.Connector(f"c{i}")
        hub.setControlNode(node)
        hubs.append(hub)
    return [model, root, hubs]


def adds(model, hubs):
    for hub in hubs:
        model.addConnector(hub)


def plain_objects(count):
    objects = [Plain(f"p{i}") for i in range(2 * count)]
    del objects
    gc.collect()


def plain_write(path, size):
    data = b"k" * size
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    repetitions = int(argv[1]) if len(argv) > 1 else 3
    out = tempfile.NamedTemporaryFile(suffix=".kov", delete=False)
    out.close()
    medians = {}
    try:
        print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors; "
              f"milliseconds, median of {repetitions}")
        for count in SIZES:
            times = {"nodes": [], "adds": [], "save": [], "drop": [], "objects": [], "write": []}
            for _ in range(repetitions):
                held, ms = timed(lambda: nodes(count))
                times["nodes"].append(ms)
                _, ms = timed(lambda: adds(held[0], held[2]))
                times["adds"].append(ms)
                problem, ms = timed(lambda: held[0].save(out.name, 20))
                if problem:
                    print(f"save failed: {problem}", file=sys.stderr)
                    return 1
                times["save"].append(ms)

                def drop():
                    held.clear()
                    gc.collect()

                _, ms = timed(drop)
                times["drop"].append(ms)
                if pykov.get_num_alived_objects() != 0:
                    print("objects left after the drop", file=sys.stderr)
                    return 1
                _, ms = timed(lambda: plain_objects(count))
                times["objects"].append(ms)
                size = os.path.getsize(out.name)
                _, ms = timed(lambda: plain_write(out.name, size))
                times["write"].append(ms)
            medians[count] = {name: statistics.median(values) for name, values in times.items()}
            summary = "  ".join(f"{name} {value:9.1f}" for name, value in medians[count].items())
            peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
            print(f"{count:6} transforms, {size / 1e6:.1f} MB saved: {summary}  peak RSS {peak:.0f} MB")
        small, large = medians[SIZES[0]], medians[SIZES[1]]
        print(f"growth from {SIZES[0]} to {SIZES[1]}: " +
              "  ".join(f"{name} {large[name] / small[name]:.1f}x" for name in small))
    finally:
        os.unlink(out.name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
