"""Helpers shared by the test files."""
import os
import subprocess
import sys
import textwrap

from conftest import PKG, ROOT


def run_python(code: str, *flags: str, check: bool = True) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter with the package tree on sys.path."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(PKG), str(ROOT / "tests")])
    proc = subprocess.run([sys.executable, *flags, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, env=env, timeout=120)
    if check and proc.returncode != 0:
        raise AssertionError(f"subprocess failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return proc
