"""The memory soak on real raylib, shortened (tools/soak.sh runs it in full):
render textures made, filled, copied, blitted, killed and dropped, resident
memory after a warm-up against the same rounds through the binding alone."""
import os
import subprocess
import sys

import pytest

from conftest import PKG, ROOT

pytestmark = pytest.mark.slow


def test_render_texture_lives_keep_memory_flat():
    if not os.environ.get("DISPLAY"):
        pytest.skip("real raylib needs a display (tools/test.sh provides a virtual one)")
    env = dict(os.environ, PYTHONPATH=str(PKG), PYTHONDONTWRITEBYTECODE="1")
    if "ASAN_OPTIONS" in env:  # the GL driver's process-long blocks are not ours
        env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("detect_leaks=1", "detect_leaks=0")
    proc = subprocess.run([sys.executable, str(ROOT / "tools" / "soak.py"), "--rounds", "6000", "--warmup", "1000"],
                          capture_output=True, text=True, env=env, timeout=600)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert "soak: 6000 rounds" in proc.stdout
