"""The README's script runs as written and saves what the README says it saves."""
import re

import kov10
import kov20
from conftest import REPO, run_python


def readme_script():
    """The Python block of the README's "Using the module" section."""
    section = (REPO / "README.md").read_text().split("## Using the module\n", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert len(blocks) == 1, "the section holds one script"
    return blocks[0]


def test_readme_script_saves_the_square_in_both_generations(tmp_path):
    script = tmp_path / "readme_script.py"
    script.write_text(readme_script())
    # The script runs as its own file in a fresh interpreter; once its globals
    # are gone no model object is left alive.
    done = run_python("import gc, runpy, pykov\n"
                      "before = pykov.get_num_alived_objects()\n"
                      f"found = runpy.run_path({str(script)!r})\n"
                      "found.clear(); del found; gc.collect()\n"
                      "print('alive', pykov.get_num_alived_objects() - before)\n",
                      cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "alive 0"

    # The transform is folded into the square: it lies at height 2 under the root.
    old = kov10.read((tmp_path / "panel10.kov").read_bytes())
    assert [node.name for node in old.tree] == ["root"]
    [panel] = old.categories["RENDER_NODES"]
    assert panel.name == "panel" and panel.indices == [0, 2, 1, 0, 3, 2]
    assert [m.name for m in old.root.materials] == ["def_material"]
    assert sorted((v[0], v[1], v[2]) for v in panel.vertices) == [
        (-1, 2, -1), (-1, 2, 1), (1, 2, -1), (1, 2, 1)]

    # Generation 20: the transform tree alone, boxed around the square.
    new = kov20.read((tmp_path / "panel20.kov").read_bytes())
    assert [node.name for node in new.rest.nodes] == ["root"]
    assert new.connectors == []
    assert new.bbox == (-1, 2, -1, 1, 2, 1)
