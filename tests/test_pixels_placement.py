"""Where pixels land on real raylib: draw_texture_pro rotations by quarter
turns about the origin point, QbVector2 positions whose added 0.01 must not
move a single pixel, and blit destinations whose width and height are
ignored."""
import pytest

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr
from pixel_support import (  # noqa: F401
    CLEAR, WHITE, canvas, pattern, pattern_color, pixels, real, solid,
)

W, H = 3, 2
SIZE = 8
X0, Y0 = 4, 4   # dest position = the point rotated about (origin 0, 0)

# angle -> where source pixel (u, v) lands, rotating clockwise on a y-down screen
QUARTER_TURNS = {
    0.0: lambda u, v: (X0 + u, Y0 + v),
    90.0: lambda u, v: (X0 - 1 - v, Y0 + u),
    180.0: lambda u, v: (X0 - 1 - u, Y0 - 1 - v),
    270.0: lambda u, v: (X0 + v, Y0 - 1 - u),
    -90.0: lambda u, v: (X0 + v, Y0 - 1 - u),
}


@pytest.mark.parametrize("angle", QUARTER_TURNS, ids=lambda a: f"{a:g}deg")
def test_draw_texture_pro_quarter_turn(real, angle):
    src = pattern(W, H)
    dst = solid(SIZE, SIZE, CLEAR)
    with dst:
        qr.draw_texture_pro(src.texture, (0, 0, W, -H), (X0, Y0, W, H), (0, 0), angle, WHITE)
    land = QUARTER_TURNS[angle]
    want = canvas(SIZE, SIZE, CLEAR, [(*land(u, v), pattern_color(u, v)) for v in range(H) for u in range(W)])
    assert pixels(dst) == want


def test_draw_texture_pro_rotates_about_the_origin_point(real):
    # origin (0, H): the rotated texture hangs to the right of the dest point instead
    src = pattern(W, H)
    dst = solid(SIZE, SIZE, CLEAR)
    with dst:
        qr.draw_texture_pro(src.texture, (0, 0, W, -H), (1, 1, W, H), (0, H), 90.0, WHITE)
    want = canvas(SIZE, SIZE, CLEAR, [(1 + H - 1 - v, 1 + u, pattern_color(u, v))
                                      for v in range(H) for u in range(W)])
    assert pixels(dst) == want


@pytest.mark.parametrize("x, y", [(0, 0), (3, 1), (5, 6)])
def test_qbvec_position_lands_on_the_same_pixels_as_the_tuple_position(real, x, y):
    src = pattern(W, H)
    tint = (250, 200, 150, 255)
    by_tuple = solid(SIZE, SIZE, CLEAR)
    with by_tuple:
        qr.draw_texture_vec(src.texture, (x, y), tint, True)
    by_qbvec = solid(SIZE, SIZE, CLEAR)
    with by_qbvec:
        qr.draw_texture_qbvec(src.texture, QbVector2(x, y), QbRect(*tint), True)
    got = pixels(by_qbvec)
    assert got == pixels(by_tuple)
    covered = {(x + u, y + v) for u in range(W) for v in range(H) if x + u < SIZE and y + v < SIZE}
    assert {(cx, cy) for cy in range(SIZE) for cx in range(SIZE) if got[cy][cx] != CLEAR} == covered


def test_qbblit_position_is_not_shifted(real):
    src = pattern(W, H)
    dst = solid(SIZE, SIZE, CLEAR)
    dst.qbblit(src, QbVector2(2, 3), 0, True, QbRect(255, 255, 255, 255))
    want = canvas(SIZE, SIZE, CLEAR, [(2 + u, 3 + v, pattern_color(u, v)) for v in range(H) for u in range(W)])
    assert pixels(dst) == want


@pytest.mark.parametrize("dest", [(1, 2), (1, 2, 7, 7), (1, 2, 1, 1), (1.0, 2.0, 0, 0)])
def test_blit_draws_at_the_source_size(real, dest):
    src = pattern(W, H)
    dst = solid(SIZE, SIZE, CLEAR)
    dst.blit(src, dest)
    want = canvas(SIZE, SIZE, CLEAR, [(1 + u, 2 + v, pattern_color(u, v)) for v in range(H) for u in range(W)])
    assert pixels(dst) == want
