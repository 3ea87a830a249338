"""The colour rule at its edges, on every road a component takes to raylib:
truncation toward zero to 32 bits, the "integer indefinite" INT_MIN for NaN
and anything out of range, then the low eight bits. The expected bytes are
what x86-64's truncating conversions give; aarch64's saturate, so these
values are where a port would drift (1e10 and +inf would give 255 there)."""
import math

import pytest

import rlrec
from rlrec import BindingTexture, Color, f32

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as q

from bridge_support import only_call, raylib  # noqa: F401  (raylib: autouse)
from rtex_support import make, rl  # noqa: F401  (rl: the render texture tests' binding)

TEX = BindingTexture(7, 64, 32, 1, 7)
FILLER = (1, 2, 3)  # the other three components, in range, so each lane is seen alone

# Components read as doubles: tuple items (ints beyond one digit become doubles too).
DOUBLES = [
    (math.nan, 0), (math.inf, 0), (-math.inf, 0),
    (2147483648.0, 0), (-2147483648.0, 0), (2147483647.0, 255), (2147483647.75, 255),
    (-2147483647.75, 1), (-2147483648.75, 0), (-2147483649.0, 0), (2147483520.0, 128),
    (-0.5, 0), (-0.0, 0), (255.9, 255), (256.0, 0), (-1.0, 255), (-257.0, 255), (511.99, 255),
    (1e10, 0), (-1e10, 0), (4294967297.0, 0), (5e-324, 0), (-5e-324, 0), (2.2250738585072014e-308, 0),
    (2**31, 0), (2**31 - 1, 255), (-2**31 - 1, 0), (2**32 + 1, 0), (-2**31 + 3, 3),
]


def f32_exact(x):
    """x, checked to be a single-precision value: the QbRect holds exactly it."""
    assert f32(x) == x or math.isnan(x), x
    return x


# Components read as floats: a QbRect's fields. 2147483520 is the largest float
# below 2**31, -2147483904 the next one below -2**31.
FLOATS = [(f32_exact(v), byte) for v, byte in [
    (math.nan, 0), (math.inf, 0), (-math.inf, 0),
    (2147483648.0, 0), (-2147483648.0, 0), (2147483520.0, 128), (-2147483520.0, 128),
    (-2147483904.0, 0), (2147483904.0, 0),
    (-0.5, 0), (-0.0, 0), (f32(255.9), 255), (256.0, 0),
    (-1.0, 255), (1e10, 0), (-1e10, 0), (16777215.0, 255), (16777216.0, 0), (-16777215.0, 1),
    (1.401298464324817e-45, 0), (-1.401298464324817e-45, 0), (1.1754942106924411e-38, 0),
]]


def lanes(v):
    """The four colours with v at component 0, 1, 2 and 3 and the filler around it."""
    out = []
    for i in range(4):
        c = list(FILLER)
        c.insert(i, v)
        out.append(tuple(c))
    return out


def tinted(c, byte, i):
    parts = list(FILLER)
    parts.insert(i, byte)
    return Color(*parts)


class Real(float):
    """Not an exact float: the component goes the long way (the float protocol)."""


def draw_tint(calls):
    [draw] = [c for c in calls if c.name.startswith("DrawTexture")]
    return draw.args[-1]


# ---- doubles: colour tuples ----------------------------------------------------------------------

TUPLE_ROADS = {
    "bridge-quick": lambda c: q.clear_background(c),
    "bridge-declared": lambda c: q.clear_background(color=c),
    "bridge-protocol": lambda c: q.clear_background(tuple(Real(x) if isinstance(x, float) else x for x in c)),
    "bridge-draw": lambda c: q.draw_texture_vec(TEX, (0, 0), c, False),
}


@pytest.mark.parametrize("road", TUPLE_ROADS)
@pytest.mark.parametrize("value, byte", DOUBLES, ids=[repr(v) for v, _ in DOUBLES])
def test_tuple_component(road, value, byte):
    for i, c in enumerate(lanes(value)):
        rlrec.clear_log()
        TUPLE_ROADS[road](c)
        call = only_call()
        assert call.args[-1] == tinted(c, byte, i), (i, c)


@pytest.mark.parametrize("value, byte", DOUBLES, ids=[repr(v) for v, _ in DOUBLES])
def test_render_texture_tuple_component(rl, value, byte):
    dst, src = make(8, 8), make(4, 4)
    for i, c in enumerate(lanes(value)):
        rlrec.clear_log()
        dst.blit(src, (0, 0), color=c)
        assert draw_tint(rlrec.calls()) == tinted(c, byte, i), (i, c)
        rlrec.clear_log()
        dst.fill(c)
        [clear] = [x for x in rlrec.calls() if x.name == "ClearBackground"]
        assert clear.args[0] == tinted(c, byte, i), (i, c)


# ---- floats: QbRect tints ------------------------------------------------------------------------

RECT_ROADS = {
    "bridge-quick": lambda r: q.draw_texture_qbvec(TEX, QbVector2(0, 0), r, False),
    "bridge-declared": lambda r: q.draw_texture_qbvec(TEX, QbVector2(0, 0), color=r, flip=False),
}


@pytest.mark.parametrize("road", RECT_ROADS)
@pytest.mark.parametrize("value, byte", FLOATS, ids=[repr(v) for v, _ in FLOATS])
def test_qbrect_component(road, value, byte):
    for i, c in enumerate(lanes(value)):
        rlrec.clear_log()
        RECT_ROADS[road](QbRect(*c))
        assert only_call().args[-1] == tinted(c, byte, i), (i, c)


@pytest.mark.parametrize("value, byte", FLOATS, ids=[repr(v) for v, _ in FLOATS])
def test_render_texture_qbrect_component(rl, value, byte):
    dst, src = make(8, 8), make(4, 4)
    for i, c in enumerate(lanes(value)):
        rlrec.clear_log()
        dst.qbblit(src, QbVector2(0, 0), 0, True, QbRect(*c))
        assert draw_tint(rlrec.calls()) == tinted(c, byte, i), (i, c)
