import gc
import os
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("PYKOV_BUILD_DIR", REPO / "build"))
MODULE_DIR = BUILD / "python"
PROBE_DIR = BUILD / "python_tests"

for _dir in (MODULE_DIR, PROBE_DIR):
    if str(_dir) not in sys.path:
        sys.path.insert(0, str(_dir))


def module_file():
    found = sorted(MODULE_DIR.glob("pykov.*.so"))
    assert found, f"no built module in {MODULE_DIR}"
    return found[0]


def run_python(code, path=MODULE_DIR, cwd=None, timeout=120, env=None):
    """Runs code in a fresh interpreter with `path` first on sys.path and
    the variables of `env` added to the environment."""
    env = dict(os.environ, **(env or {}), PYTHONPATH=str(path))
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd, capture_output=True,
                          text=True, timeout=timeout)


@pytest.fixture
def python():
    return run_python


@pytest.fixture
def no_leaks():
    """Every object-model test uses this: once the test's objects are gone,
    the number of live model objects is back where it started."""
    import pykov
    gc.collect()
    before = pykov.get_num_alived_objects()
    yield
    gc.collect()
    assert pykov.get_num_alived_objects() == before
