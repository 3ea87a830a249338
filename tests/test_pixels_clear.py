"""Clearing on real raylib: inside a render target only that target changes,
on the screen only the screen; clear and fill switch into their own target,
fast_clear clears whatever target is current. Clears write the colour as
given, alpha included, without blending."""
import pytest

from quba_ui.fast.raylib import quba_raylib as qr
from pixel_support import CLEAR, canvas, pixels, real, screen_pixel, solid  # noqa: F401

SCREEN = (12, 34, 56)
OLD = (1, 2, 3, 255)


@pytest.fixture
def frame(real):
    qr.begin_drawing()
    try:
        qr.clear_background(SCREEN)
        yield
    finally:
        qr.end_drawing()


def everywhere(rt, color):
    return pixels(rt) == canvas(int(rt.get_width()), int(rt.get_height()), color)


@pytest.mark.parametrize("method", ["clear", "fill"])
def test_checked_clear_changes_its_target_not_the_screen(frame, method):
    rt = solid(4, 3, OLD)
    getattr(rt, method)((200, 10, 20))
    assert screen_pixel(0, 0) == SCREEN + (255,)
    assert everywhere(rt, (200, 10, 20, 255))


def test_clear_background_inside_a_target_leaves_the_screen(frame):
    rt = solid(4, 3, OLD)
    with rt:
        qr.clear_background((90, 80, 70, 60))
    assert screen_pixel(3, 3) == SCREEN + (255,)
    assert everywhere(rt, (90, 80, 70, 60))


def test_clear_background_on_the_screen_leaves_targets(frame):
    rt = solid(4, 3, OLD)
    rt.clear((5, 6, 7))  # switches back to the screen when done
    qr.clear_background((100, 110, 120))
    assert screen_pixel(10, 10) == (100, 110, 120, 255)
    assert everywhere(rt, (5, 6, 7, 255))


def test_fast_clear_clears_the_open_target(real):
    own = solid(3, 3, OLD)
    other = solid(3, 3, OLD)
    with other:
        own.fast_clear((0, 255, 0))
    assert everywhere(other, (0, 255, 0, 255))
    assert everywhere(own, OLD)


@pytest.mark.parametrize("color, stored", [
    ((10, 20, 30), (10, 20, 30, 255)),
    ((10, 20, 30, 0), (10, 20, 30, 0)),
    ((10, 20, 30, 128, 99), (10, 20, 30, 128)),
    ((256, 300, -1), (0, 44, 255, 255)),
])
def test_clear_stores_the_colour_unblended(real, color, stored):
    rt = solid(2, 2, (255, 255, 255, 255))
    rt.clear(color)
    assert everywhere(rt, stored)


def test_clear_replaces_what_was_drawn(real):
    rt = solid(3, 3, CLEAR)
    rt.blit(solid(1, 1, (255, 0, 0, 255)), (1, 1))
    rt.clear((0, 0, 0))
    assert everywhere(rt, (0, 0, 0, 255))
