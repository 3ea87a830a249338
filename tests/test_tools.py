"""The tools refuse an interpreter they cannot build for before doing anything
(no package installed, no venv made), with a message that says why."""
import os
import subprocess
import sys

import pytest

from conftest import ROOT


def bootstrap(**env):
    # without the sanitizer run's preload: the shell is not ours to check for leaks
    full = {k: v for k, v in os.environ.items()
            if k not in ("QUBA_PY", "QUBA_PYTHON", "LD_PRELOAD", "PYTHONMALLOC") and not k.endswith("SAN_OPTIONS")}
    full.update(env)
    return subprocess.run(["bash", str(ROOT / "tools" / "bootstrap.sh")], capture_output=True, text=True,
                          env=full, timeout=60, stdin=subprocess.DEVNULL)


@pytest.mark.parametrize("env, message", [
    ({"QUBA_PYTHON": "/nonexistent/python3.12"}, "quba: QUBA_PYTHON=/nonexistent/python3.12: no such file"),
    ({"QUBA_PYTHON": "/"}, "quba: QUBA_PYTHON=/: not an executable file"),
    ({"QUBA_PYTHON": "/bin/false"}, "quba: QUBA_PYTHON=/bin/false: does not run as a Python interpreter"),
    ({"QUBA_PY": "3.11"}, "quba: QUBA_PY=3.11: the modules are built for CPython 3.12 or 3.13"),
    ({"QUBA_PY": "3.13", "QUBA_PYTHON": sys.executable},
     f"quba: QUBA_PY=3.13 but QUBA_PYTHON={sys.executable} is Python {sys.version_info[0]}.{sys.version_info[1]}"),
], ids=["missing", "directory", "not-python", "version", "conflict"])
def test_bootstrap_refuses(env, message):
    if env.get("QUBA_PY") == "3.13" and sys.version_info[:2] == (3, 13):
        env = dict(env, QUBA_PY="3.12")
        message = message.replace("QUBA_PY=3.13", "QUBA_PY=3.12")
    proc = bootstrap(**env)
    assert (proc.returncode, proc.stderr.strip()) == (2, message)
    assert proc.stdout == ""


def test_bootstrap_refuses_another_version(tmp_path):
    # an interpreter of another version: a script that answers like one
    fake = tmp_path / "python3.11"
    fake.write_text("#!/bin/sh\necho 3.11\n")
    fake.chmod(0o755)
    proc = bootstrap(QUBA_PYTHON=str(fake))
    assert (proc.returncode, proc.stderr.strip()) == (
        2, f"quba: QUBA_PYTHON={fake} is Python 3.11; the modules are built for CPython 3.12 or 3.13")
