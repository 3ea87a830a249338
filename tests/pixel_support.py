"""Reading pixels back from real raylib, for the tests/test_pixels_*.py files.

Each test uses the `real` fixture: the session's raylib window, the bridge
pointed at real raylib (other tests point it at the recording raylib), and the
real binding behind `quba_ui.core.modules.rl`, through which QbRenderTexture
loads.  `pixels` returns rows in drawn order; test_pixels_readback.py checks
the storage order it relies on.
"""
import pyray
import pytest

import quba_ui.core.modules as md
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr

WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

# raylib's blend mode numbers (rlSetBlendMode)
ALPHA, ADDITIVE, MULTIPLIED, ADD_COLORS, SUBTRACT_COLORS, ALPHA_PREMULTIPLY = range(6)


@pytest.fixture
def real(raylib_window):
    assert md.rl is pyray, "a test left another raylib binding in quba_ui.core.modules"
    qr.init_raylib_pointers(md.raylib_function_addresses())
    yield raylib_window
    # a failing test may leave a mode begun; the next one starts from raylib's defaults
    qr.end_shader_mode()
    qr.end_blend_mode()


def rgba(c):
    return (c.r, c.g, c.b, c.a)


def raw_rows(rt):
    """The image raylib reads from `rt`'s texture, rows in storage order."""
    img = pyray.load_image_from_texture(rt.texture)
    try:
        return [[rgba(pyray.get_image_color(img, x, y)) for x in range(img.width)]
                for y in range(img.height)]
    finally:
        pyray.unload_image(img)


def pixels(rt):
    """`rt`'s pixels as drawn: row 0 is the row drawn at y = 0."""
    return raw_rows(rt)[::-1]


def screen_pixel(x, y):
    """One pixel of the screen; call between begin_drawing and end_drawing."""
    pyray.rl_draw_render_batch_active()
    img = pyray.load_image_from_screen()
    try:
        return rgba(pyray.get_image_color(img, x, y))
    finally:
        pyray.unload_image(img)


def solid(width, height, color):
    rt = QbRenderTexture(QbVector2(width, height))
    rt.clear(color)
    return rt


def pattern_color(x, y):
    return (30 + 50 * x, 40 + 60 * y, 200 - 20 * x - 30 * y, 255)


def pattern(width, height):
    """A render texture whose every pixel has its own colour, pattern_color(x, y)."""
    rt = solid(width, height, CLEAR)
    for y in range(height):
        for x in range(width):
            rt.blit(solid(1, 1, pattern_color(x, y)), (x, y))
    return rt


def canvas(width, height, background, placed=()):
    """Expected pixels: `background` everywhere, then (x, y, colour) entries."""
    rows = [[background] * width for _ in range(height)]
    for x, y, color in placed:
        rows[y][x] = color
    return rows


def blend(mode, src, dst):
    """What raylib's blend `mode` makes of colour `src` drawn over `dst`.

    `src` may hold floats (a texel already multiplied by a tint)."""
    s = [c / 255 for c in src]
    d = [c / 255 for c in dst]
    sa = s[3]
    out = []
    for i in range(4):
        if mode == ALPHA:
            v = s[i] * sa + d[i] * (1 - sa)
        elif mode == ADDITIVE:
            v = s[i] * sa + d[i]
        elif mode == MULTIPLIED:
            v = s[i] * d[i] + d[i] * (1 - sa)
        elif mode == ADD_COLORS:
            v = s[i] + d[i]
        elif mode == SUBTRACT_COLORS:
            v = s[i] - d[i]
        elif mode == ALPHA_PREMULTIPLY:
            v = s[i] + d[i] * (1 - sa)
        else:
            raise ValueError(mode)
        out.append(round(min(max(v, 0.0), 1.0) * 255))
    return tuple(out)


def tinted(texel, tint):
    """The colour the default shader hands to blending: texel times tint."""
    tint = tuple(tint) + (255,) * (4 - len(tint))
    return tuple(t * c / 255 for t, c in zip(texel, tint))


def assert_close(got, want, tol=1):
    """Colours equal within `tol` per channel (GPU rounding)."""
    assert len(got) == len(want)
    bad = [(g, w) for g, w in zip(got, want) if abs(g - w) > tol]
    assert not bad, f"got {got}, want {want}"
