"""Package services: module registry, global state's display, colours."""
import ctypes
from types import SimpleNamespace

import pytest

import quba_ui.core.modules as md
from quba_ui.core.annotations import Annotations
from quba_ui.core.state import quba_state
from quba_ui.presentation.color import Color

RAYLIB_NAMES = {
    "DrawTextureRec", "DrawTexturePro", "BeginBlendMode", "EndBlendMode", "BeginTextureMode",
    "EndTextureMode", "ClearBackground", "BeginShaderMode", "EndShaderMode", "SetShaderValue",
    "GetShaderLocation", "BeginDrawing", "EndDrawing", "SetShaderValueV",
}


# --- Color, Annotations -------------------------------------------------------------

def test_white_is_opaque_white():
    assert Color.White == (255, 255, 255, 255)
    assert type(Color.White) is tuple


@pytest.mark.parametrize("name", ["White", "Black", "Red", "Green", "Blue", "Yellow", "Gray", "Transparent"])
def test_named_colours_are_rgba_byte_tuples(name):
    value = getattr(Color, name)
    assert type(value) is tuple and len(value) == 4
    assert all(type(c) is int and 0 <= c <= 255 for c in value)


def test_annotations_is_importable():
    assert isinstance(Annotations, type)


# --- module registry ----------------------------------------------------------------

def test_rl_is_the_raylib_binding():
    import pyray

    assert md.rl is pyray


def test_raylib_function_addresses():
    addresses = md.raylib_function_addresses()
    assert set(addresses) == RAYLIB_NAMES
    assert all(type(a) is int and a > 0 for a in addresses.values())
    assert len(set(addresses.values())) == len(RAYLIB_NAMES)


# --- display.fast_blit_pro with a recording binding --------------------------------

class RecordingRl:
    def __init__(self):
        self.calls = []

    @staticmethod
    def Rectangle(*a):
        return ("Rectangle", *a)

    @staticmethod
    def Vector2(*a):
        return ("Vector2", *a)

    @staticmethod
    def Color(*a):
        return ("Color", *a)

    def draw_texture_pro(self, *args):
        self.calls.append(args)


TEX = SimpleNamespace(width=4, height=2)


@pytest.mark.parametrize("dest, flip, color, source, dest_rect, tint", [
    (None, False, None, (0, 0, 4, 2), (0, 0, 4, 2), (255, 255, 255, 255)),
    ((5, 6), True, None, (0, 0, 4, -2), (5, 6, 4, 2), (255, 255, 255, 255)),
    ((5, 6, 40, 20), False, (1, 2, 3), (0, 0, 4, 2), (5, 6, 40, 20), (1, 2, 3, 255)),
    ((0.5, 1.5), True, (1, 2, 3, 4), (0, 0, 4, -2), (0.5, 1.5, 4, 2), (1, 2, 3, 4)),
    ((0, 0), False, (255.9, 0, 0), (0, 0, 4, 2), (0, 0, 4, 2), (255, 0, 0, 255)),
])
def test_fast_blit_pro_maps_its_arguments(monkeypatch, dest, flip, color, source, dest_rect, tint):
    rl = RecordingRl()
    monkeypatch.setattr(md, "rl", rl)
    assert quba_state.window.display.fast_blit_pro(TEX, dest, flip, color) is None
    assert rl.calls == [(TEX, ("Rectangle", *source), ("Rectangle", *dest_rect), ("Vector2", 0, 0), 0.0,
                         ("Color", *tint))]


@pytest.mark.parametrize("dest, color, message", [
    ((1, 2, 3), None, "dest must be None, (x, y) or (x, y, width, height), got (1, 2, 3)"),
    ((1, 2), (1, 2), "color must be (r, g, b) or (r, g, b, a), got (1, 2)"),
])
def test_fast_blit_pro_refuses_bad_shapes(monkeypatch, dest, color, message):
    rl = RecordingRl()
    monkeypatch.setattr(md, "rl", rl)
    with pytest.raises(ValueError) as info:
        quba_state.window.display.fast_blit_pro(TEX, dest, False, color)
    assert str(info.value) == message
    assert rl.calls == []


# --- under real raylib ---------------------------------------------------------------

SIZE = 8
RED = (255, 0, 0, 255)
BLUE = (0, 0, 255, 255)
BLACK = (0, 0, 0, 255)


@pytest.fixture(scope="module")
def rl(raylib_window):
    return raylib_window


@pytest.fixture(scope="module")
def target(rl):
    rt = rl.load_render_texture(SIZE, SIZE)
    yield rt
    rl.unload_render_texture(rt)


@pytest.fixture(scope="module")
def red_over_blue(rl):
    """4x4: the top two rows red, the bottom two blue."""
    img = rl.gen_image_color(4, 4, rl.Color(*BLUE))
    rl.image_draw_rectangle(img, 0, 0, 4, 2, rl.Color(*RED))
    tex = rl.load_texture_from_image(img)
    rl.unload_image(img)
    yield tex
    rl.unload_texture(tex)


def pixels(rl, target, points):
    """Colours at (x, y) in drawing coordinates (GL keeps render textures bottom-up)."""
    img = rl.load_image_from_texture(target.texture)
    try:
        out = []
        for x, y in points:
            c = rl.get_image_color(img, x, SIZE - 1 - y)
            out.append((c.r, c.g, c.b, c.a))
        return out
    finally:
        rl.unload_image(img)


@pytest.mark.parametrize("dest, flip, color, expected", [
    ((2, 2), False, None, {(2, 2): RED, (5, 3): RED, (2, 4): BLUE, (5, 5): BLUE, (1, 2): BLACK, (6, 6): BLACK}),
    ((2, 2), True, None, {(2, 2): BLUE, (5, 3): BLUE, (2, 4): RED, (5, 5): RED}),
    (None, False, None, {(0, 0): RED, (3, 3): BLUE, (4, 0): BLACK, (0, 4): BLACK}),
    ((0, 0, 8, 8), False, None, {(0, 0): RED, (7, 3): RED, (0, 4): BLUE, (7, 7): BLUE}),
    ((0, 0), False, (0, 255, 255), {(0, 0): BLACK, (0, 3): BLUE}),
    ((0, 0), False, (255, 255, 255, 0), {(0, 0): BLACK, (0, 3): BLACK}),
], ids=["at", "flipped", "origin", "scaled", "tinted", "transparent"])
def test_fast_blit_pro_draws_into_the_current_target(rl, target, red_over_blue, dest, flip, color, expected):
    rl.begin_texture_mode(target)
    rl.clear_background(rl.Color(*BLACK))
    quba_state.window.display.fast_blit_pro(red_over_blue, dest, flip, color)
    rl.end_texture_mode()
    assert dict(zip(expected, pixels(rl, target, expected))) == expected


class RaylibColor(ctypes.Structure):
    _fields_ = [("r", ctypes.c_ubyte), ("g", ctypes.c_ubyte), ("b", ctypes.c_ubyte), ("a", ctypes.c_ubyte)]


def test_addresses_are_callable_raylib_functions(rl, target):
    addresses = md.raylib_function_addresses()
    clear = ctypes.CFUNCTYPE(None, RaylibColor)(addresses["ClearBackground"])
    end = ctypes.CFUNCTYPE(None)(addresses["EndTextureMode"])
    rl.begin_texture_mode(target)
    clear(RaylibColor(10, 20, 30, 255))
    end()
    assert pixels(rl, target, [(0, 0), (7, 7)]) == [(10, 20, 30, 255)] * 2
