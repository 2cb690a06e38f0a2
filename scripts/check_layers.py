#!/usr/bin/env python3
"""Include arrows point one way: ko -> kovfs -> model -> pykov (a library
includes only its own headers and those of the libraries before it), and
inside model the core does not include model/utils (the save passes)."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1] / "src"
LAYERS = ["ko", "kovfs", "model", "pykov"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer(path):
    return path.split("/", 1)[0]


def model_part(path):
    """'utils' for model/utils/..., 'io' for model/io/..., else 'core'."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[1] in ("utils", "io") else "core"


problems = []
for source in sorted(ROOT.rglob("*")):
    if source.suffix not in (".h", ".cpp"):
        continue
    rel = source.relative_to(ROOT).as_posix()
    for target in INCLUDE.findall(source.read_text()):
        if layer(target) not in LAYERS:
            continue
        if LAYERS.index(layer(target)) > LAYERS.index(layer(rel)):
            problems.append(f"{rel}: includes {target} (a later layer)")
        elif layer(rel) == layer(target) == "model" and model_part(rel) == "core" and model_part(target) != "core":
            problems.append(f"{rel}: includes {target} (model core includes model/{model_part(target)})")

print("\n".join(problems) or "include arrows point one way")
sys.exit(1 if problems else 0)
