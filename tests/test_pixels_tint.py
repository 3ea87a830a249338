"""Tints multiply the texel, channel by channel, alpha included: tuple tints
(alpha 255 when only three items), QbRect tints read as red, green, blue,
alpha, and the default tints of the _ez forms and of qbblit, on real raylib."""
import pytest

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr
from pixel_support import ALPHA, assert_close, blend, pixels, real, solid, tinted  # noqa: F401

TEXEL = (200, 100, 40, 255)
UNDER = (10, 60, 110, 255)   # opaque, so a translucent tint shows as a mix


def blit(dst, src, tint):
    dst.blit(src, (1, 1), color=tint)


def qbblit(dst, src, tint):
    dst.qbblit(src, QbVector2(1, 1), 0, True, QbRect(*tint))


def qbblit_default(dst, src, tint):
    dst.qbblit(src, QbVector2(1, 1))


def fast_blit(dst, src, tint):
    with dst:
        dst.fast_blit(src, (1, 1), True, tint)


def draw_texture_vec(dst, src, tint):
    with dst:
        qr.draw_texture_vec(src.texture, (1, 1), tint, True)


def draw_texture_rec(dst, src, tint):
    with dst:
        qr.draw_texture_rec(src.texture, (0, 0, 2, -2), (1, 1), tint)


def draw_texture_pro(dst, src, tint):
    with dst:
        qr.draw_texture_pro(src.texture, (0, 0, 2, -2), (1, 1, 2, 2), (0, 0), 0.0, tint)


def draw_texture_qbvec(dst, src, tint):
    with dst:
        qr.draw_texture_qbvec(src.texture, QbVector2(1, 1), QbRect(*tint), True)


def draw_texture_vec_ez(dst, src, tint):
    with dst:
        qr.draw_texture_vec_ez(src.texture, (1, 1), True)


def draw_texture_rec_ez(dst, src, tint):
    with dst:
        qr.draw_texture_rec_ez(src.texture, (0, 0, 2, -2), (1, 1))


def draw_texture_qbvec_ez(dst, src, tint):
    with dst:
        qr.draw_texture_qbvec_ez(src.texture, QbVector2(1, 1), True)


# (drawing path, tint given, tint that takes effect)
CASES = [
    (blit, (128, 255, 64), (128, 255, 64, 255)),
    (blit, (255, 255, 255, 100), (255, 255, 255, 100)),
    (fast_blit, (0, 128, 255, 200), (0, 128, 255, 200)),
    (draw_texture_vec, (128, 255, 64), (128, 255, 64, 255)),
    (draw_texture_vec, (300, 255.9, -1, 255), (44, 255, 255, 255)),  # low eight bits, no clamping
    (draw_texture_rec, (64, 64, 64, 128), (64, 64, 64, 128)),
    (draw_texture_pro, (255, 0, 255), (255, 0, 255, 255)),
    (qbblit, (128, 255, 64, 255), (128, 255, 64, 255)),
    (qbblit, (255, 128, 0, 64), (255, 128, 0, 64)),
    (draw_texture_qbvec, (10, 128.7, 255, 256), (10, 128, 255, 0)),
    (draw_texture_qbvec, (255, 255, 255, 128), (255, 255, 255, 128)),
    (draw_texture_vec_ez, None, (255, 255, 255, 255)),
    (draw_texture_rec_ez, None, (255, 255, 255, 255)),
    (draw_texture_qbvec_ez, None, (255, 255, 255, 255)),
    (qbblit_default, None, (255, 255, 255, 0)),  # white with alpha 0: nothing shows
]


@pytest.mark.parametrize("draw, tint, effective", CASES,
                         ids=[f"{c[0].__name__}-{c[1]}" for c in CASES])
def test_tint_multiplies_the_texel(real, draw, tint, effective):
    src = solid(2, 2, TEXEL)
    dst = solid(4, 4, UNDER)
    draw(dst, src, tint)
    want = blend(ALPHA, tinted(TEXEL, effective), UNDER)
    got = pixels(dst)
    for y in range(4):
        for x in range(4):
            inside = 1 <= x <= 2 and 1 <= y <= 2
            assert_close(got[y][x], want if inside else UNDER)


def test_rebound_default_qbvec_tint_is_used(real, monkeypatch):
    monkeypatch.setattr(qr, "_base_color_qbvec_ez", QbRect(0, 255, 128, 255))
    src = solid(2, 2, TEXEL)
    dst = solid(4, 4, UNDER)
    draw_texture_qbvec_ez(dst, src, None)
    assert_close(pixels(dst)[1][1], blend(ALPHA, tinted(TEXEL, (0, 255, 128, 255)), UNDER))
