"""make demo's script builds its model and saves it in both generations."""
import os
import subprocess
import sys

from conftest import MODULE_DIR, REPO


def test_demo_saves_both_generations(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(MODULE_DIR))
    done = subprocess.run([sys.executable, str(REPO / "examples" / "demo.py"), str(tmp_path)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "demo10.kov").read_bytes()[:5] == b"KOV\x0a\x00"
    assert (tmp_path / "demo20.kov").read_bytes()[:4] == b"KOV2"
    lines = done.stdout.splitlines()
    assert "pykov::PBRNode(deck)" in lines[0] and "pykov::SpotLight(headlight)" in lines[0]
    assert lines[1].startswith(f"saved {tmp_path / 'demo10.kov'} (generation 10, ")
    assert lines[2].startswith(f"saved {tmp_path / 'demo20.kov'} (generation 20, ")
