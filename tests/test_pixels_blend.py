"""Blend modes as the modules set them, on real raylib: the blend_mode of the
checked blits, begin_blend_mode around fast blits, and the alpha mode that
raylib returns to once a blit has ended its own."""
import pytest

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr
from pixel_support import (  # noqa: F401
    ADD_COLORS, ADDITIVE, ALPHA, ALPHA_PREMULTIPLY, MULTIPLIED, SUBTRACT_COLORS, WHITE,
    assert_close, blend, pixels, real, solid,
)

SRC = (200, 100, 40, 128)
DST = (60, 120, 240, 200)
MODES = {"alpha": ALPHA, "additive": ADDITIVE, "multiplied": MULTIPLIED, "add_colors": ADD_COLORS,
         "subtract_colors": SUBTRACT_COLORS, "alpha_premultiply": ALPHA_PREMULTIPLY}


def by_blit(dst, src, mode):
    dst.blit(src, (0, 0), mode)


def by_qbblit(dst, src, mode):
    dst.qbblit(src, QbVector2(0, 0), mode, True, QbRect(255, 255, 255, 255))


def by_begin_blend_mode(dst, src, mode):
    with dst:
        qr.begin_blend_mode(mode)
        dst.fast_blit(src, (0, 0))
        qr.end_blend_mode()


@pytest.mark.parametrize("draw", [by_blit, by_qbblit, by_begin_blend_mode], ids=lambda f: f.__name__)
@pytest.mark.parametrize("mode", MODES.values(), ids=MODES.keys())
def test_blend_mode_result(real, draw, mode):
    src = solid(2, 2, SRC)
    dst = solid(2, 2, DST)
    draw(dst, src, mode)
    for row in pixels(dst):
        for got in row:
            assert_close(got, blend(mode, SRC, DST))


@pytest.mark.parametrize("mode", [ADDITIVE, MULTIPLIED, ADD_COLORS], ids=["additive", "multiplied", "add_colors"])
def test_blit_ends_its_blend_mode(real, mode):
    # after blit(..., mode) the next draw blends in raylib's default alpha mode again
    src = solid(2, 2, SRC)
    first = solid(2, 2, DST)
    first.blit(src, (0, 0), mode)
    second = solid(2, 2, DST)
    with second:
        qr.draw_texture_vec(src.texture, (0, 0), WHITE, True)
    assert_close(pixels(second)[0][0], blend(ALPHA, SRC, DST))


def test_default_blend_mode_of_blit_is_alpha(real):
    src = solid(2, 2, SRC)
    dst = solid(2, 2, DST)
    dst.blit(src, (0, 0))
    assert_close(pixels(dst)[1][1], blend(ALPHA, SRC, DST))
