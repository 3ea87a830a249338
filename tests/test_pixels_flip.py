"""A render texture drawn with flip set shows upright (its rows are stored
bottom-up); drawn without flip it shows mirrored top to bottom. Every drawing
path of the modules, on real raylib."""
import pytest

import quba_ui.core.modules as md
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr
from pixel_support import CLEAR, WHITE, canvas, pattern, pattern_color, pixels, real, solid  # noqa: F401

W, H = 3, 4          # source size
X, Y = 2, 1          # where it is drawn
TARGET = (7, 7)


def via_blit(dst, src, flip):
    dst.blit(src, (X, Y), flip=flip)


def via_blit_with_size(dst, src, flip):
    dst.blit(src, (X, Y, 50, 50), 0, flip)


def via_fast_blit(dst, src, flip):
    with dst:
        dst.fast_blit(src, (X, Y), flip)


def via_qbblit(dst, src, flip):
    dst.qbblit(src, QbVector2(X, Y), 0, flip, QbRect(255, 255, 255, 255))


def via_draw_texture_vec(dst, src, flip):
    with dst:
        qr.draw_texture_vec(src.texture, (X, Y), WHITE, flip)


def via_draw_texture_vec_ez(dst, src, flip):
    with dst:
        qr.draw_texture_vec_ez(src.texture, (X, Y), flip)


def via_draw_texture_qbvec(dst, src, flip):
    with dst:
        qr.draw_texture_qbvec(src.texture, QbVector2(X, Y), QbRect(255, 255, 255, 255), flip)


def via_draw_texture_qbvec_ez(dst, src, flip):
    with dst:
        qr.draw_texture_qbvec_ez(src.texture, QbVector2(X, Y), flip)


def via_draw_texture_rec(dst, src, flip):
    with dst:
        qr.draw_texture_rec(src.texture, (0, 0, W, -H if flip else H), (X, Y), WHITE)


def via_draw_texture_pro(dst, src, flip):
    with dst:
        qr.draw_texture_pro(src.texture, (0, 0, W, -H if flip else H), (X, Y, W, H), (0, 0), 0.0, WHITE)


PATHS = [via_blit, via_blit_with_size, via_fast_blit, via_qbblit, via_draw_texture_vec,
         via_draw_texture_vec_ez, via_draw_texture_qbvec, via_draw_texture_qbvec_ez,
         via_draw_texture_rec, via_draw_texture_pro]


@pytest.fixture(scope="module")
def source(raylib_window):
    qr.init_raylib_pointers(md.raylib_function_addresses())
    return pattern(W, H)


@pytest.mark.parametrize("draw", PATHS, ids=lambda f: f.__name__[4:])
@pytest.mark.parametrize("flip", [True, False], ids=["flip", "no_flip"])
def test_drawn_orientation(real, source, draw, flip):
    dst = solid(*TARGET, CLEAR)
    draw(dst, source, flip)
    want = canvas(*TARGET, CLEAR, [
        (X + x, Y + y, pattern_color(x, y if flip else H - 1 - y))
        for y in range(H) for x in range(W)
    ])
    assert pixels(dst) == want
