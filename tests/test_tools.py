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
            if k not in ("QUBA_PY", "QUBA_PYTHON", "QUBA_ARCH", "QUBA_IN_DEBROOT", "LD_PRELOAD", "PYTHONMALLOC")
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
    (d / "debroot.sh").write_text('#!/bin/sh\necho "debroot${QUBA_EMULATED:+ (emulated)} $*"\n')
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


# ---- another architecture: its own root, its own venvs and build trees ----------------

def machine(tools, arch):
    """Makes `uname -m` answer `arch` for the tool."""
    fake_python(tools[1] / "uname", arch)


def where(tools):
    """A tool that says which architecture, venv and build suffix it ended with."""
    d = tools[0]
    (d / "where.sh").write_text('#!/usr/bin/env bash\nsource "$(dirname "$0")/env.sh"\n'
                                'echo "$QB_ARCH $QB_PYVER ${QB_VENV#$qb_root/} [$QB_SUFFIX]"\n')
    (d / "where.sh").chmod(0o755)
    return d / "where.sh"


def run_where(tools, **env):
    d, bin_dir = tools
    proc = subprocess.run([str(where(tools))], capture_output=True, text=True, timeout=60,
                          env=clean_env(PATH=f"{bin_dir}:/usr/bin:/bin", **env), stdin=subprocess.DEVNULL)
    return proc.returncode, proc.stdout.strip(), proc.stderr.strip()


def test_another_architecture_runs_the_tool_in_its_root(tools):
    machine(tools, "x86_64")
    tool = tools[0] / "tool.sh"
    # told that it runs emulated there, which the test tool's time limits follow
    assert run_tool(tools, "release", "-m x", QUBA_ARCH="aarch64") == (
        0, f"debroot (emulated) run {tool} release -m x", "")


@pytest.mark.parametrize("env, message", [
    ({"QUBA_ARCH": "sparc64"}, "quba: QUBA_ARCH=sparc64: the tools know x86_64, aarch64"),
    ({"QUBA_ARCH": "aarch64", "QUBA_PY": "3.11"}, f"quba: QUBA_PY=3.11: {SUPPORTED}"),
    # a root whose programs do not run as the architecture asked for is never entered again
    ({"QUBA_ARCH": "aarch64", "QUBA_IN_DEBROOT": "1"}, "quba: QUBA_ARCH=aarch64, but this root runs x86_64"),
], ids=["unknown", "refused-version", "wrong-root"])
def test_refused_before_any_root(tools, env, message):
    machine(tools, "x86_64")
    assert run_tool(tools, **env) == (2, "", message)


@pytest.mark.parametrize("arch, env, answer", [
    ("x86_64", {}, "x86_64 3.12 .venv []"),
    ("x86_64", {"QUBA_ARCH": "x86_64", "QUBA_PY": "3.13"}, "x86_64 3.13 .venv-3.13 [-3.13]"),
    # Debian has no arm64 CPython 3.12: 3.13 is the default there
    ("aarch64", {"QUBA_IN_DEBROOT": "1"}, "aarch64 3.13 .venv-aarch64-3.13 [-aarch64-3.13]"),
    ("aarch64", {"QUBA_ARCH": "aarch64", "QUBA_PY": "3.15", "QUBA_IN_DEBROOT": "1"},
     "aarch64 3.15 .venv-aarch64-3.15 [-aarch64-3.15]"),
    ("aarch64", {"QUBA_PY": "3.12"}, "aarch64 3.12 .venv-aarch64-3.12 [-aarch64-3.12]"),
], ids=["x86-default", "x86-3.13", "aarch64-default", "aarch64-3.15", "aarch64-3.12"])
def test_venvs_and_build_trees_by_architecture(tools, arch, env, answer):
    machine(tools, arch)
    assert run_where(tools, **env) == (0, answer, "")


def test_no_aarch64_312_says_which_versions_there_are(tools):
    machine(tools, "aarch64")
    d = tools[0]
    (d / "find.sh").write_text('#!/usr/bin/env bash\nsource "$(dirname "$0")/env.sh"\nqb_find_python\n')
    (d / "find.sh").chmod(0o755)
    proc = subprocess.run([str(d / "find.sh")], capture_output=True, text=True, timeout=60,
                          env=clean_env(PATH=f"{tools[1]}:/usr/bin:/bin", QUBA_PY="3.12", QUBA_IN_DEBROOT="1"),
                          stdin=subprocess.DEVNULL)
    assert (proc.returncode, proc.stderr.strip()) == (
        2, "quba: no aarch64 CPython 3.12 found (pyenv, python3.12 on PATH; Debian testing has 3.13 to 3.15 "
           "for arm64): take QUBA_PY=3.13, 3.14 or 3.15, or set QUBA_PYTHON=/path/to/python3.12")


def test_pytest_in_a_checkout_never_built_says_what_to_run(tmp_path):
    proc = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                           str(ROOT / "tests" / "test_siblings.py")],
                          capture_output=True, text=True, timeout=120, cwd=tmp_path,
                          env=clean_env(QUBA_BUILD=str(tmp_path / "never-built")))
    assert proc.returncode == 4, proc.stdout + proc.stderr
    assert (f"no built package tree at {tmp_path / 'never-built' / 'pkg'}: run tools/test.sh, which builds the "
            "modules and then runs pytest") in proc.stderr
    assert "ModuleNotFoundError" not in proc.stdout + proc.stderr
