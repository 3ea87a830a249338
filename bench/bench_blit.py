"""ns per call of QbRenderTexture's blits, against the same composition written
in pure Python over the recording binding and ctypes.

Raylib is the recording stand-in (rlrec) and the binding is rlrec.RecordingRl,
so the figures are the cost of the call path plus rlrec's logging, not of
drawing. The pure Python form does what the native one does: the loaded check,
blend and texture mode around the draw, the source's height (negated for flip),
the destination form, the records built and raylib called through ctypes.
fast_blit is timed inside an open with block of the target, as it is meant to
be used. Each round times the two forms back to back; the ratio python/native
is taken per round and the median is reported.

    QUBA_BUILD=build/release .venv/bin/python bench/bench_blit.py [--rounds N] [--number N]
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
from rlrec import CColor, CRectangle, CRenderTexture2D, CTexture2D, CVector2  # noqa: E402

import quba_ui.core.modules as md  # noqa: E402
from quba_ui.fast.qbrect.qbrect import QbRect  # noqa: E402
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture  # noqa: E402
from quba_ui.fast.qbvector2.qbvector2 import QbVector2  # noqa: E402
from quba_ui.fast.raylib import quba_raylib as q  # noqa: E402
from quba_ui.presentation.color import Color  # noqa: E402

ADDR = rlrec.addresses()
_begin_blend = ctypes.CFUNCTYPE(None, ctypes.c_int)(ADDR["BeginBlendMode"])
_end_blend = ctypes.CFUNCTYPE(None)(ADDR["EndBlendMode"])
_begin_target = ctypes.CFUNCTYPE(None, CRenderTexture2D)(ADDR["BeginTextureMode"])
_end_target = ctypes.CFUNCTYPE(None)(ADDR["EndTextureMode"])
_rec = ctypes.CFUNCTYPE(None, CTexture2D, CRectangle, CVector2, CColor)(ADDR["DrawTextureRec"])


# ---- the same composition in pure Python over ctypes ---------------------------------

def _texture(t):
    return CTexture2D(t.id, t.width, t.height, t.mipmaps, t.format)


def _target(rt):
    return CRenderTexture2D(rt.id, _texture(rt.texture), _texture(rt.depth))


def _color(c):
    return CColor(int(c[0]) & 255, int(c[1]) & 255, int(c[2]) & 255, int(c[3]) & 255 if len(c) > 3 else 255)


BASE = QbRect(255, 255, 255, 0)


class PyRenderTexture:
    __slots__ = ("render_texture", "size", "loaded")

    def __init__(self, size):
        self.render_texture = md.rl.load_render_texture(int(size.x), int(size.y))
        self.size = size
        self.loaded = True

    @property
    def width(self):
        return self.size.x

    @property
    def height(self):
        return self.size.y

    def _check(self):
        if not self.loaded:
            raise AssertionError("Render texture not loaded")

    def __enter__(self):
        self._check()
        _begin_target(_target(self.render_texture))
        return self

    def __exit__(self, exc_type, exc_val, exc_tb):
        _end_target()

    def fast_blit(self, qb_texture, dest, flip=True, color=Color.White):
        if type(dest) is not tuple or (color is not None and type(color) is not tuple):
            raise TypeError("dest and color must be tuples")
        h = qb_texture.height
        if flip:
            h = -h
        n = len(dest)
        texture = qb_texture.render_texture.texture
        if n == 2:
            th = -texture.height if flip else texture.height
            _rec(_texture(texture), CRectangle(0, 0, texture.width, th), CVector2(dest[0], dest[1]), _color(color))
        elif n == 4:
            _rec(_texture(texture), CRectangle(0, 0, qb_texture.width, h), CVector2(dest[0], dest[1]),
                 _color(color))
        else:
            raise ValueError(f"Invalid dest argument - {dest}, must be (x, y) or (x, y, width, height)")

    def blit(self, qb_texture, dest, blend_mode=0, flip=True, color=Color.White):
        self._check()
        _begin_blend(int(blend_mode))
        _begin_target(_target(self.render_texture))
        self.fast_blit(qb_texture, dest, bool(flip), color)
        _end_target()
        _end_blend()

    def qbblit(self, qb_texture, dest, blend_mode=0, flip=True, color=BASE):
        self._check()
        _begin_blend(int(blend_mode))
        _begin_target(_target(self.render_texture))
        texture = qb_texture.render_texture.texture
        th = -texture.height if flip else texture.height
        _rec(_texture(texture), CRectangle(0, 0, texture.width, th), CVector2(dest.x + 0.01, dest.y + 0.01),
             CColor(int(color.x) & 255, int(color.y) & 255, int(color.w) & 255, int(color.h) & 255))
        _end_target()
        _end_blend()


# ---- cases ------------------------------------------------------------------------------

CASES = [
    ("blit (x, y)", "dst.blit(src, (10, 20))", False),
    ("blit (x, y, w, h)", "dst.blit(src, (10, 20, 64, 64), 0, False, (255, 0, 0))", False),
    ("qbblit", "dst.qbblit(src, POS)", False),
    ("fast_blit in with", "dst.fast_blit(src, (10, 20))", True),
]


def per_call_ns(stmt, ns, number, inside):
    target = ns["dst"]
    if inside:
        target.__enter__()
    t = timeit.Timer(stmt, globals=ns).timeit(number)
    if inside:
        target.__exit__(None, None, None)
    rlrec.clear_log()
    return t / number * 1e9


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--number", type=int, default=20000)
    args = ap.parse_args()

    md.rl = rlrec.RecordingRl()
    q.init_raylib_pointers(ADDR)
    rlrec.reset()
    pos = QbVector2(10.5, 20.5)
    native = dict(dst=QbRenderTexture(QbVector2(256, 256)), src=QbRenderTexture(QbVector2(64, 32)), POS=pos)
    python = dict(dst=PyRenderTexture(QbVector2(256, 256)), src=PyRenderTexture(QbVector2(64, 32)), POS=pos)

    print(f"{'call':<20} {'native ns':>10} {'python ns':>10} {'python/native':>14}")
    for name, stmt, inside in CASES:
        n, p, ratios = [], [], []
        for _ in range(args.rounds):
            a = per_call_ns(stmt, native, args.number, inside)
            b = per_call_ns(stmt, python, args.number, inside)
            n.append(a)
            p.append(b)
            ratios.append(b / a)
        med = statistics.median
        print(f"{name:<20} {med(n):>10.1f} {med(p):>10.1f} {med(ratios):>14.2f}")


if __name__ == "__main__":
    main()
