"""The tools refuse an interpreter they cannot build for before doing anything
(no package installed, no venv made), with a message that says why; a version
the machine has no interpreter of runs the tool inside the Debian testing root."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT

SUPPORTED = "the modules are built for CPython 3.12, 3.13, 3.14, 3.15"
HERE = "%d.%d" % sys.version_info[:2]
# A supported version that is not this interpreter's.
OTHER = "3.13" if HERE != "3.13" else "3.12"


def clean_env(**env):
    # without the sanitizer run's preload (the shell is not ours to check for
    # leaks), and as outside the root, whichever side the suite runs on
    full = {k: v for k, v in os.environ.items()
            if k not in ("QUBA_PY", "QUBA_PYTHON", "QUBA_IN_DEBROOT", "LD_PRELOAD", "PYTHONMALLOC")
            and not k.endswith("SAN_OPTIONS")}
    full.update(env)
    return full


def bootstrap(**env):
    return subprocess.run(["bash", str(ROOT / "tools" / "bootstrap.sh")], capture_output=True, text=True,
                          env=clean_env(**env), timeout=60, stdin=subprocess.DEVNULL)


def fake_python(path, version):
    """A script that answers the version question like an interpreter of `version`."""
    path.write_text(f"#!/bin/sh\necho {version}\n")
    path.chmod(0o755)
    return path


@pytest.mark.parametrize("env, message", [
    ({"QUBA_PYTHON": "/nonexistent/python3.12"}, "quba: QUBA_PYTHON=/nonexistent/python3.12: no such file"),
    ({"QUBA_PYTHON": "/"}, "quba: QUBA_PYTHON=/: not an executable file"),
    ({"QUBA_PYTHON": "/bin/false"}, "quba: QUBA_PYTHON=/bin/false: does not run as a Python interpreter"),
    ({"QUBA_PY": "3.11"}, f"quba: QUBA_PY=3.11: {SUPPORTED}"),
    ({"QUBA_PY": "3.16"}, f"quba: QUBA_PY=3.16: {SUPPORTED}"),
    ({"QUBA_PY": "3"}, f"quba: QUBA_PY=3: {SUPPORTED}"),
    ({"QUBA_PY": OTHER, "QUBA_PYTHON": sys.executable},
     f"quba: QUBA_PY={OTHER} but QUBA_PYTHON={sys.executable} is Python {HERE}"),
], ids=["missing", "directory", "not-python", "older", "newer", "major-only", "conflict"])
def test_bootstrap_refuses(env, message):
    proc = bootstrap(**env)
    assert (proc.returncode, proc.stderr.strip(), proc.stdout) == (2, message, "")


@pytest.mark.parametrize("version", ["3.11", "3.16", "2.7"])
def test_bootstrap_refuses_another_version(tmp_path, version):
    fake = fake_python(tmp_path / f"python{version}", version)
    proc = bootstrap(QUBA_PYTHON=str(fake))
    assert (proc.returncode, proc.stderr.strip()) == (2, f"quba: QUBA_PYTHON={fake} is Python {version}; {SUPPORTED}")


# ---- entering the Debian testing root -------------------------------------------------
# A copy of the tools' environment file beside a stand-in debroot.sh that only
# says how it was called, and a tool that says where it ran.

@pytest.fixture
def tools(tmp_path):
    d = tmp_path / "tools"
    d.mkdir()
    shutil.copy(ROOT / "tools" / "env.sh", d / "env.sh")
    (d / "debroot.sh").write_text('#!/bin/sh\necho "debroot $*"\n')
    (d / "tool.sh").write_text('#!/usr/bin/env bash\nsource "$(dirname "$0")/env.sh"\necho "here $QB_PYVER $*"\n')
    for f in ("debroot.sh", "tool.sh"):
        (d / f).chmod(0o755)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    return d, bin_dir


def run_tool(tools, *args, **env):
    d, bin_dir = tools
    # no pyenv, no interpreter beyond the ones the test puts in bin/
    path = f"{bin_dir}:/usr/bin:/bin"
    proc = subprocess.run([str(d / "tool.sh"), *args], capture_output=True, text=True, timeout=60,
                          env=clean_env(PATH=path, **env), stdin=subprocess.DEVNULL)
    return proc.returncode, proc.stdout.strip(), proc.stderr.strip()


def root_version():
    """A version the root provides that this machine has no interpreter of, or None (inside the root)."""
    for v in ("3.14", "3.15"):
        if not any(os.access(os.path.join(p, f"python{v}"), os.X_OK) for p in ("/usr/bin", "/usr/local/bin")):
            return v
    return None


def test_a_version_missing_here_runs_the_tool_in_the_root(tools):
    v = root_version()
    if v is None:
        pytest.skip("run inside the Debian testing root (CPython 3.14, 3.15): both are on this side")
    tool = tools[0] / "tool.sh"
    assert run_tool(tools, "release", "-k x y", QUBA_PY=v) == (0, f"debroot run env QUBA_PY={v} {tool} release -k x y", "")


@pytest.mark.parametrize("v", ["3.14", "3.15"])
def test_a_version_found_here_runs_here(tools, v):
    fake_python(tools[1] / f"python{v}", v)
    assert run_tool(tools, "a", QUBA_PY=v) == (0, f"here {v} a", "")


@pytest.mark.parametrize("v", ["3.14", "3.15"])
def test_inside_the_root_the_tool_never_enters_it_again(tools, v):
    assert run_tool(tools, "a", QUBA_PY=v, QUBA_IN_DEBROOT="1") == (0, f"here {v} a", "")


def test_a_named_interpreter_is_used_as_it_is(tools, tmp_path):
    fake = fake_python(tmp_path / "py", "3.15")
    assert run_tool(tools, "a", QUBA_PYTHON=str(fake)) == (0, "here 3.15 a", "")


@pytest.mark.parametrize("v", ["3.12", "3.13"])
def test_versions_the_root_does_not_provide_are_never_sent_there(tools, v):
    # with no interpreter of it, the tool itself says so when it looks for one
    assert run_tool(tools, QUBA_PY=v) == (0, f"here {v}", "")


def test_the_root_is_not_entered_for_a_refused_version(tools):
    assert run_tool(tools, QUBA_PY="3.16") == (2, "", f"quba: QUBA_PY=3.16: {SUPPORTED}")
