"""The module entry and the module functions."""
import json
import pydoc
import re
import shutil
import subprocess
import textwrap

import pytest

import pykov
from conftest import REPO, module_file, run_python

FUNCTIONS = [
    ("init", "()", "None", "Initialization of plugin."),
    ("deinit", "()", "None", "Deinitialization of plugin."),
    ("get_num_alived_objects", "()", "int", "Returns number of alived objects."),
    ("get_version", "()", "str", "Returns version of bindings."),
    ("dev_mode", "()", "bool", "Returns if development mode is enabled."),
    ("log_error", "(arg0: str)", "None", "Writes error message to log."),
    ("log_info", "(arg0: str)", "None", "Writes info message to log."),
    ("log_warning", "(arg0: str)", "None", "Writes warning message to log."),
    ("log_debug", "(arg0: str)", "None", "Writes debug message to log."),
]


@pytest.mark.parametrize("name, params, result, doc", FUNCTIONS)
def test_signature_and_docstring(name, params, result, doc):
    function = getattr(pykov, name)
    assert function.__doc__ == f"{name}{params} -> {result}\n\n{doc}\n"
    shown = pydoc.plain(pydoc.render_doc(function)).splitlines()
    assert shown[-3:] == [f"    {name}{params} -> {result}", "    ", f"    {doc}"]


def test_module_has_no_docstring_and_the_nine_functions():
    assert pykov.__doc__ is None
    public = [name for name in dir(pykov) if not name.startswith("_")]
    assert set(public) >= {name for name, *_ in FUNCTIONS}


def test_version_is_the_project_version():
    cmake = (REPO / "CMakeLists.txt").read_text()
    version = re.search(r"project\(pykov VERSION ([0-9.]+)", cmake).group(1)
    assert pykov.get_version() == version
    assert re.fullmatch(r"\d+\.\d+\.\d+\.\d+", pykov.get_version())


def test_only_the_entry_is_exported():
    out = subprocess.run(["nm", "-D", "--defined-only", str(module_file())], capture_output=True,
                         text=True, check=True).stdout
    names = [line.split()[-1] for line in out.splitlines() if line.strip()]
    assert names == ["PyInit_pykov"]


def test_the_mount_manager_is_in_the_module():
    # Built by a static initialiser at load, although no entry point reaches it.
    out = subprocess.run(["nm", "-C", "--defined-only", str(module_file())], capture_output=True,
                         text=True, check=True).stdout
    assert "kovfs::manager()" in out
    assert "kovfs::Manager::Manager()" in out


def test_dev_mode_off_beside_the_build():
    assert pykov.dev_mode() is False


@pytest.mark.parametrize("entry", ["file", "directory"])
def test_dev_mode_on_with_an_entry_beside_the_module(tmp_path, entry):
    moddir = tmp_path / "mod"
    moddir.mkdir()
    shutil.copy(module_file(), moddir)
    if entry == "file":
        (moddir / "dev_mode.json").write_text("not json at all")
    else:
        (moddir / "dev_mode.json").mkdir()
    # Loaded through a relative path; a later change of directory changes nothing.
    code = textwrap.dedent("""
        import glob, importlib.machinery, importlib.util, os
        path = glob.glob("mod/pykov.*.so")[0]
        loader = importlib.machinery.ExtensionFileLoader("pykov", path)
        pykov = importlib.util.module_from_spec(importlib.util.spec_from_loader("pykov", loader))
        os.chdir("/")
        print(pykov.dev_mode())
    """)
    done = run_python(code, path="", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "True\n"


def test_dev_mode_off_in_a_copy_without_the_entry(tmp_path):
    shutil.copy(module_file(), tmp_path)
    done = run_python("import pykov; print(pykov.dev_mode())", path=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "False\n"


@pytest.mark.parametrize("name", ["log_error", "log_info", "log_warning", "log_debug"])
def test_log_functions_refuse_what_is_not_text(name):
    log = getattr(pykov, name)
    for args in [(), (None,), (1,), ("a", "b")]:
        with pytest.raises(TypeError):
            log(*args)
    with pytest.raises(TypeError):
        log(arg0="text")


def test_alived_objects_in_a_fresh_process():
    done = run_python("import pykov; n = pykov.get_num_alived_objects(); print(type(n).__name__, n)")
    assert done.returncode == 0, done.stderr
    assert done.stdout == "int 0\n"


LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.{7}) (\S+) \((.*)\): (.*)$")


def test_log_lines_on_stderr():
    code = textwrap.dedent("""
        import sys, threading, pykov
        print(threading.get_native_id(), flush=True)
        pykov.log_error("100% %s %d")
        pykov.log_info("info text")
        pykov.log_warning(b"bytes text")
        pykov.log_debug(bytearray(b"debug text"))
        for refused in [(), (None,), (7,), ("a", "b")]:
            try:
                pykov.log_error(*refused)
            except TypeError:
                pass
        sys.stderr.flush()
        t = threading.Thread(target=lambda: (print(threading.get_native_id(), flush=True),
                                             pykov.log_info("from a thread")))
        t.start(); t.join()
    """)
    done = run_python(code)
    assert done.returncode == 0, done.stderr
    main_thread, other_thread = done.stdout.split()
    lines = [LOG_LINE.match(line) for line in done.stderr.splitlines()]
    assert all(lines), done.stderr
    assert [m.groups() for m in lines] == [
        ("ERROR  ", "PYKOV", main_thread, "100% %s %d"),
        ("INFO   ", "PYKOV", main_thread, "info text"),
        ("WARNING", "PYKOV", main_thread, "bytes text"),
        ("DEBUG  ", "PYKOV", main_thread, "debug text"),
        ("INFO   ", "PYKOV", other_thread, "from a thread"),
    ]


TASK_THREADS = textwrap.dedent("""
    import glob, json, os, sys, time
    import pykov

    def names():
        found = []
        for comm in glob.glob("/proc/self/task/*/comm"):
            try:
                found.append(open(comm).read().strip())
            except OSError:
                pass
        return sorted(n for n in found if n.startswith(("GlobalThread", "TaskQueueTimer")))

    def settle(expected_count):
        # Threads name themselves as they start; give them a moment.
        deadline = time.monotonic() + 30
        while len(names()) != expected_count and time.monotonic() < deadline:
            time.sleep(0.01)
        return names()

    workers = len(os.sched_getaffinity(0))
    steps = {}
    pykov.deinit()                      # nothing to stop yet
    steps["before"] = names()
    pykov.init()
    pykov.init()                        # adds nothing
    steps["first"] = settle(workers + 1)
    pykov.deinit()
    steps["stopped"] = names()
    pykov.deinit()                      # nothing left to stop
    pykov.init()                        # a new manager
    steps["second"] = settle(workers + 1)
    pykov.deinit()
    print(json.dumps({"workers": workers, "steps": steps}))
""")


def expect_manager_threads(names, workers, timer):
    assert f"TaskQueueTimer{timer}" in names
    pool = [n for n in names if n.startswith("GlobalThread")]
    assert len(pool) == workers
    assert sorted(int(n.rsplit("-", 1)[1]) for n in pool) == list(range(workers))


def test_init_and_deinit_start_and_stop_the_task_system():
    done = run_python(TASK_THREADS)
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout)
    workers, steps = result["workers"], result["steps"]
    assert steps["before"] == []
    expect_manager_threads(steps["first"], workers, timer=0)
    assert steps["stopped"] == []
    expect_manager_threads(steps["second"], workers, timer=1)
    boot_lines = [line for line in done.stderr.splitlines() if "Created boot pool" in line]
    assert len(boot_lines) == 2  # once per manager, not per init()
    for line in boot_lines:
        match = LOG_LINE.match(line)
        assert match and match.group(1, 2, 4) == ("INFO   ", "VIDADIDADURU", f"Created boot pool: n:{workers}")


def test_exit_without_deinit_ends_promptly():
    done = run_python("import pykov; pykov.init(); print('started')", timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "started\n"


def test_logging_from_a_thread_with_a_small_stack():
    # Plain Python runs on a 32 KiB thread stack; a log call must too, long
    # texts included (cut, as on any thread, to a line of 65535 bytes with its
    # newline).
    code = textwrap.dedent("""
        import threading, pykov
        threading.stack_size(32 * 1024)
        def work():
            pykov.log_info("small stack")
            pykov.log_error("x" * 70000)
            pykov.log_warning("again")
        t = threading.Thread(target=work)
        t.start(); t.join()
        print("done")
    """)
    done = run_python(code)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout == "done\n"
    shown = done.stderr.splitlines()
    lines = [LOG_LINE.match(line) for line in shown]
    assert all(lines), done.stderr[-2000:]
    long_text = lines[1].group(4)
    assert len(shown[1]) == 65534 and long_text == "x" * len(long_text)
    assert [(m.group(1), m.group(4)) for m in lines] == [
        ("INFO   ", "small stack"), ("ERROR  ", long_text), ("WARNING", "again")]
