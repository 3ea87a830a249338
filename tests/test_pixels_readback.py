"""Reading pixels back from real raylib, and the storage order the other pixel
tests rely on: GL keeps a render texture's rows bottom-up, so the row drawn at
y = 0 is the last row of the image raylib reads from it.
"""
import pytest

from quba_ui.fast.raylib import quba_raylib as qr

from pixel_support import WHITE, raw_rows, real, screen_pixel, solid  # noqa: F401


# ---- the storage order itself -----------------------------------------------------

@pytest.mark.parametrize("drawn_row", [0, 1, 3])
def test_row_drawn_at_y_is_stored_at_height_minus_one_minus_y(real, drawn_row):
    target = solid(4, 4, (0, 0, 255, 255))
    target.blit(solid(4, 1, (255, 0, 0, 255)), (0, drawn_row))
    stored = raw_rows(target)
    for row in range(4):
        want = (255, 0, 0, 255) if row == 3 - drawn_row else (0, 0, 255, 255)
        assert stored[row] == [want] * 4, row


def test_screen_is_read_top_down(real):
    # the screen read flips raylib's rows itself; a render texture's does not
    qr.begin_drawing()
    try:
        qr.clear_background((9, 19, 29))
        strip = solid(2, 1, (200, 0, 0, 255))
        qr.draw_texture_vec(strip.texture, (5, 0), WHITE, True)
        assert screen_pixel(5, 0) == (200, 0, 0, 255)
        assert screen_pixel(5, 1) == (9, 19, 29, 255)
    finally:
        qr.end_drawing()
