"""make demo's script builds its model and saves it in both generations."""
import os
import struct
import subprocess
import sys

from conftest import MODULE_DIR, REPO


def test_demo_saves_both_generations(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(MODULE_DIR))
    # The demo runs as its own script; once its module is gone no model object
    # is left alive.
    run_demo = ("import gc, runpy, sys, pykov\n"
                "before = pykov.get_num_alived_objects()\n"
                "demo = runpy.run_path(sys.argv[1])\n"
                "code = demo['main'](sys.argv[1:])\n"
                "demo.clear(); del demo; gc.collect()\n"
                "print('alive', pykov.get_num_alived_objects() - before)\n"
                "sys.exit(code)\n")
    done = subprocess.run([sys.executable, "-c", run_demo, str(REPO / "examples" / "demo.py"), str(tmp_path)],
                          env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "alive 0"
    assert (tmp_path / "demo10.kov").read_bytes()[:5] == b"KOV\x0a\x00"
    header = (tmp_path / "demo20.kov").read_bytes()
    assert header[:4] == b"KOV2"
    # The hull (a box of half size 1) hangs from the body, moved up by 1; the
    # light box widens that by the spot light's distance 30.
    bounding, user, light = (struct.unpack_from("<6f", header, 12 + 24 * k) for k in range(3))
    assert bounding == user == (-1, 0, -1, 1, 2, 1)
    assert light == (-31, -30, -31, 31, 32, 31)
    lines = done.stdout.splitlines()
    assert "pykov::PBRNode(deck)" in lines[0] and "pykov::SpotLight(headlight)" in lines[0]
    assert lines[1].startswith(f"saved {tmp_path / 'demo10.kov'} (generation 10, ")
    assert lines[2].startswith(f"saved {tmp_path / 'demo20.kov'} (generation 20, ")
