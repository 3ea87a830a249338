"""The bridge against the real raylib: addresses handed over, frames run, and
the binding's record layouts equal to the ones the bridge passes by value."""
import pytest
from raylib import ffi

import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr

# (record, size, {field: offset}) as the bridge declares them
LAYOUTS = [
    ("Vector2", 8, {"x": 0, "y": 4}),
    ("Vector4", 16, {"x": 0, "y": 4, "z": 8, "w": 12}),
    ("Rectangle", 16, {"x": 0, "y": 4, "width": 8, "height": 12}),
    ("Texture2D", 20, {"id": 0, "width": 4, "height": 8, "mipmaps": 12, "format": 16}),
    ("Shader", 16, {"id": 0, "locs": 8}),
    ("Color", 4, {"r": 0, "g": 1, "b": 2, "a": 3}),
    ("RenderTexture2D", 44, {"id": 0, "texture": 4, "depth": 24}),
]


@pytest.mark.parametrize("name, size, fields", LAYOUTS, ids=[x[0] for x in LAYOUTS])
def test_binding_record_layouts_match(name, size, fields):
    assert ffi.sizeof(name) == size
    for field, offset in fields.items():
        assert ffi.offsetof(name, field) == offset


def test_frames_run_through_real_raylib(raylib_window):
    rl = raylib_window
    qr.init_raylib_pointers(md.raylib_function_addresses())
    for _ in range(3):
        qr.begin_drawing()
        qr.end_drawing()
    assert rl.is_window_ready()


def test_the_demo_stops_with_advice_when_the_display_does_not_answer(tmp_path):
    import os
    import pathlib
    import subprocess
    import sys

    from conftest import PKG, ROOT
    # a display number no server listens on
    dead = next(n for n in range(97, 200) if not pathlib.Path(f"/tmp/.X11-unix/X{n}").exists())
    env = dict(os.environ, DISPLAY=f":{dead}", PYTHONPATH=str(PKG))
    # raylib's failed platform start keeps what it allocated: not ours to check here
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "").replace("detect_leaks=1", "detect_leaks=0")
    proc = subprocess.run([sys.executable, str(ROOT / "demo" / "demo.py"), "--frames", "1", "--timing-calls", "0",
                           "--out", str(tmp_path / "scene.png")],
                          env=env, capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert proc.returncode == 2, proc.stderr[-2000:]
    assert (f"demo: the window did not open (DISPLAY=:{dead} names no X server that answers). Unset DISPLAY "
            "to draw on a virtual display") in proc.stderr
    assert not (tmp_path / "scene.png").exists()
