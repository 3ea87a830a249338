"""QbRenderTexture against the real raylib: targets loaded and unloaded through
the real binding, and pixels read back after clears, blits and copies."""
import gc

import pytest

import quba_ui.core.modules as md
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr


@pytest.fixture
def rl(raylib_window):
    qr.init_raylib_pointers(md.raylib_function_addresses())
    yield raylib_window
    gc.collect()


def pixel(rl, obj, x, y):
    """(r, g, b, a) at (x, y) of the target as drawn (raylib's textures are stored upside down)."""
    image = rl.load_image_from_texture(obj.texture)
    try:
        c = rl.get_image_color(image, x, obj.render_texture.texture.height - 1 - y)
        return (c.r, c.g, c.b, c.a)
    finally:
        rl.unload_image(image)


def test_clear_and_fill(rl):
    obj = QbRenderTexture(QbVector2(8, 4))
    assert obj.id > 0 and obj.texture.width == 8 and obj.texture.height == 4
    obj.clear((10, 20, 30))
    assert pixel(rl, obj, 0, 0) == (10, 20, 30, 255)
    obj.fill((40, 50, 60, 255))
    assert pixel(rl, obj, 7, 3) == (40, 50, 60, 255)
    obj.kill()
    assert obj.loaded is False


def test_blit_places_the_source(rl):
    dst, src = QbRenderTexture(QbVector2(8, 8)), QbRenderTexture(QbVector2(2, 2))
    dst.clear((0, 0, 0, 255))
    src.clear((200, 100, 50, 255))
    dst.blit(src, (4, 4))
    assert pixel(rl, dst, 5, 5) == (200, 100, 50, 255)
    assert pixel(rl, dst, 1, 1) == (0, 0, 0, 255)
    dst.kill()
    src.kill()


def test_copy_has_the_same_pixels(rl):
    src = QbRenderTexture(QbVector2(4, 4))
    src.clear((1, 2, 3, 255))
    with src:
        src.fast_clear((9, 8, 7, 255))
    c = src.copy()
    assert c.id != src.id and c.size is src.size
    assert pixel(rl, c, 2, 2) == (9, 8, 7, 255)
    del c  # the window is open: unloaded by deallocation
    src.kill()
