"""ns per call of the bridge's drawing calls, against the same raylib call made
from pure Python through ctypes and against a builtin call of the same arity.

Raylib is the recording stand-in (rlrec), so the figures are the cost of the
call path plus rlrec's logging, not of drawing. The "no-op" column repeats the
bridge call with every slot pointed at PyErr_Clear (a C function that does
nothing when no exception is pending), which leaves the bridge's own cost.
Each round times the forms back to back; the ratios are taken per round and
their median is reported.

    QUBA_BUILD=build/release .venv/bin/python bench/bench_drawing.py [--rounds N] [--number N]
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
from rlrec import CColor, CRectangle, CTexture2D, CVector2  # noqa: E402

from quba_ui.fast.qbrect.qbrect import QbRect  # noqa: E402
from quba_ui.fast.qbvector2.qbvector2 import QbVector2  # noqa: E402
from quba_ui.fast.raylib import quba_raylib as q  # noqa: E402

ADDR = rlrec.addresses()
NOOP = {name: ctypes.cast(ctypes.pythonapi.PyErr_Clear, ctypes.c_void_p).value for name in ADDR}
_rec = ctypes.CFUNCTYPE(None, CTexture2D, CRectangle, CVector2, CColor)(ADDR["DrawTextureRec"])
_pro = ctypes.CFUNCTYPE(None, CTexture2D, CRectangle, CRectangle, CVector2, ctypes.c_float, CColor)(
    ADDR["DrawTexturePro"])
_clear = ctypes.CFUNCTYPE(None, CColor)(ADDR["ClearBackground"])


# ---- the same work in pure Python over ctypes ------------------------------------

def _texture(t):
    return CTexture2D(t.id, t.width, t.height, t.mipmaps, t.format)


def _color(c):
    return CColor(int(c[0]) & 255, int(c[1]) & 255, int(c[2]) & 255, int(c[3]) & 255 if len(c) > 3 else 255)


def ct_draw_texture_rec(texture, source_rec, position, color):
    _rec(_texture(texture), CRectangle(source_rec[0], source_rec[1], source_rec[2], source_rec[3]),
         CVector2(position[0], position[1]), _color(color))


def ct_draw_texture_vec(texture, position, color, flip):
    h = -texture.height if flip else texture.height
    _rec(_texture(texture), CRectangle(0, 0, texture.width, h), CVector2(position[0], position[1]), _color(color))


def ct_draw_texture_qbvec(texture, position, color, flip):
    h = -texture.height if flip else texture.height
    _rec(_texture(texture), CRectangle(0, 0, texture.width, h), CVector2(position.x + 0.01, position.y + 0.01),
         CColor(int(color.x) & 255, int(color.y) & 255, int(color.w) & 255, int(color.h) & 255))


def ct_draw_texture_pro(texture, source_rec, dest_rec, origin, rotation, color):
    _pro(_texture(texture), CRectangle(*source_rec[:4]), CRectangle(*dest_rec[:4]), CVector2(origin[0], origin[1]),
         rotation, _color(color))


def ct_clear_background(color):
    _clear(_color(color))


# ---- cases -------------------------------------------------------------------------

TEX = rlrec.BindingTexture(3, 64, 32, 1, 7)
NS = dict(q=q, TEX=TEX, POS=QbVector2(10.5, 20.5), TINT=QbRect(255, 128, 0, 255), max=max, abs=abs,
          ct_draw_texture_rec=ct_draw_texture_rec, ct_draw_texture_vec=ct_draw_texture_vec,
          ct_draw_texture_qbvec=ct_draw_texture_qbvec, ct_draw_texture_pro=ct_draw_texture_pro,
          ct_clear_background=ct_clear_background)

CASES = [
    ("draw_texture_rec", "TEX, (0, 0, 32, 32), (10, 20), (255, 0, 0)"),
    ("draw_texture_vec", "TEX, (10.5, 20.5), (255, 0, 0, 255), True"),
    ("draw_texture_qbvec", "TEX, POS, TINT, False"),
    ("draw_texture_pro", "TEX, (0, 0, 16, 16), (100, 100, 32, 32), (16, 16), 45.0, (255, 255, 255)"),
    ("clear_background", "(30, 30, 30)"),
]


def per_call_ns(stmt, number):
    t = timeit.Timer(stmt, globals=NS).timeit(number)
    rlrec.clear_log()
    return t / number * 1e9


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--number", type=int, default=20000)
    args = ap.parse_args()

    rlrec.reset()
    print(f"{'call':<20} {'bridge ns':>10} {'ctypes ns':>10} {'builtin ns':>11} {'no-op ns':>9} "
          f"{'ctypes/bridge':>14} {'bridge/builtin':>15} {'no-op/builtin':>14}")
    for name, argtext in CASES:
        arity = len(eval(f"({argtext},)", NS))  # noqa: S307 - our own literals
        bridge = f"q.{name}({argtext})"
        pure = f"ct_{name}({argtext})"
        builtin = "abs(1)" if arity == 1 else "max(" + ", ".join(str(i) for i in range(arity)) + ")"
        b, c, m, n = [], [], [], []
        for _ in range(args.rounds):
            q.init_raylib_pointers(ADDR)
            b.append(per_call_ns(bridge, args.number))
            c.append(per_call_ns(pure, args.number))
            m.append(per_call_ns(builtin, args.number))
            q.init_raylib_pointers(NOOP)
            n.append(per_call_ns(bridge, args.number))
        med = statistics.median
        print(f"{name:<20} {med(b):>10.1f} {med(c):>10.1f} {med(m):>11.1f} {med(n):>9.1f} "
              f"{med(ci / bi for ci, bi in zip(c, b)):>14.1f} {med(bi / mi for bi, mi in zip(b, m)):>15.2f} "
              f"{med(ni / mi for ni, mi in zip(n, m)):>14.2f}")
    q.init_raylib_pointers(ADDR)
    rlrec.reset()


if __name__ == "__main__":
    main()
