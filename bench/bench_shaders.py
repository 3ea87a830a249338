"""Speed of the bridge's shader setters against the same work done in Python.

The reference is what the package would do without the bridge: read the shader
fields, build the raylib records with ctypes and call the recording raylib
through ctypes, records by value. Both sides reach the same recorder, so its
own cost (one log entry per call) is in both timings.

Each round times the bridge and the reference back to back (alternating which
goes first) and takes their ratio; the median of those paired ratios is
reported, with the median time per call of each side.

    .venv/bin/python bench/bench_shaders.py [--rounds 15] [--number 20000]

QUBA_BUILD selects the build tree (default build/release).
"""
import argparse
import ctypes
import os
import pathlib
import statistics
import sys
import timeit

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(pathlib.Path(os.environ.get("QUBA_BUILD", ROOT / "build" / "release")) / "pkg"))

import rlrec  # noqa: E402
from rlrec import CShader, CVector4  # noqa: E402

import quba_ui.fast.raylib.quba_raylib as qr  # noqa: E402
from quba_ui.fast.qbshader.qbshader import QbShader  # noqa: E402

ADDRESSES = rlrec.addresses()
SetShaderValue = ctypes.CFUNCTYPE(None, CShader, ctypes.c_int, ctypes.c_void_p, ctypes.c_int)(
    ADDRESSES["SetShaderValue"])
SetShaderValueV = ctypes.CFUNCTYPE(None, CShader, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int)(
    ADDRESSES["SetShaderValueV"])


# ---- the reference: the same calls written in Python ---------------------------------

def py_set_shader_value_float(shader, loc_index, value):
    value = ctypes.c_float(float(value))
    SetShaderValue(CShader(shader.id, shader.locs), loc_index, ctypes.byref(value), 0)


def py_set_qbshader_value_vec4_tuple(shader, loc_index, value):
    vec = CVector4(float(value[0]), float(value[1]), float(value[2]), float(value[3]))
    SetShaderValue(CShader(shader.id, shader.locs), loc_index, ctypes.byref(vec), 3)


def py_set_qbshader_value_float_v(shader, loc_index, values):
    values = [float(v) for v in values]
    if values:
        array = (ctypes.c_float * len(values))(*values)
        SetShaderValueV(CShader(shader.id, shader.locs), loc_index, array, 0, len(values))


class PlainShader:
    def __init__(self, id, locs):
        self.id = id
        self.locs = locs


PLAIN = PlainShader(3, 0x1000)
QB = QbShader(3, 0x1000)
VEC4 = (0.25, 0.5, 0.75, 1.0)
FLOATS_100 = [i * 0.5 for i in range(100)]

CASES = [
    ("set_shader_value_float",
     lambda: qr.set_shader_value_float(PLAIN, 2, 0.5),
     lambda: py_set_shader_value_float(PLAIN, 2, 0.5)),
    ("set_qbshader_value_vec4_tuple",
     lambda: qr.set_qbshader_value_vec4_tuple(QB, 2, VEC4),
     lambda: py_set_qbshader_value_vec4_tuple(QB, 2, VEC4)),
    ("set_qbshader_value_float_v (100 floats)",
     lambda: qr.set_qbshader_value_float_v(QB, 2, FLOATS_100),
     lambda: py_set_qbshader_value_float_v(QB, 2, FLOATS_100)),
]


def timed(fn, number):
    t = timeit.timeit(fn, number=number)
    rlrec.clear_log()
    return t / number


def check_same_bytes(native, reference):
    """Both sides must send the same thing, or the comparison means nothing."""
    rlrec.reset()
    native()
    reference()
    a, b = rlrec.calls()
    assert a == b, (a, b)
    rlrec.reset()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--number", type=int, default=20000)
    args = ap.parse_args()

    qr.init_raylib_pointers(ADDRESSES)
    print(f"{'operation':42} {'bridge':>10} {'python':>10} {'ratio':>8}")
    for name, native, reference in CASES:
        check_same_bytes(native, reference)
        number = args.number if "100" not in name else max(1, args.number // 10)
        timed(native, number // 10)  # warm up
        timed(reference, number // 10)
        ratios, t_native, t_ref = [], [], []
        for r in range(args.rounds):
            if r % 2:
                b = timed(reference, number)
                a = timed(native, number)
            else:
                a = timed(native, number)
                b = timed(reference, number)
            t_native.append(a)
            t_ref.append(b)
            ratios.append(b / a)
        print(f"{name:42} {statistics.median(t_native) * 1e9:8.0f}ns {statistics.median(t_ref) * 1e9:8.0f}ns "
              f"{statistics.median(ratios):7.1f}x")
    rlrec.reset()


if __name__ == "__main__":
    main()
