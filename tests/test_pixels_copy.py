"""copy() on real raylib: a new target of the source's size, cleared to
transparent black, with the source drawn into it under alpha blending, upright
by default and mirrored top to bottom with flip false."""
import pytest

from pixel_support import (  # noqa: F401
    ALPHA, CLEAR, assert_close, blend, pattern, pixels, real, solid,
)


@pytest.mark.parametrize("call, mirrored", [
    (lambda rt: rt.copy(), False),
    (lambda rt: rt.copy(True), False),
    (lambda rt: rt.copy(flip=1), False),
    (lambda rt: rt.copy(False), True),
    (lambda rt: rt.copy(flip=None), True),
], ids=["default", "True", "flip=1", "False", "flip=None"])
def test_copy_of_an_opaque_source(real, call, mirrored):
    src = pattern(3, 4)
    want = pixels(src)
    dup = call(src)
    assert dup.size is src.size
    assert pixels(dup) == (want[::-1] if mirrored else want)


def test_copy_is_its_own_target(real):
    src = pattern(2, 2)
    want = pixels(src)
    dup = src.copy()
    src.clear((0, 0, 0))
    assert pixels(dup) == want
    assert dup.id != src.id


@pytest.mark.parametrize("color", [(200, 100, 40, 128), (255, 255, 255, 0), (10, 250, 90, 254)])
def test_copy_of_a_translucent_source_is_blended_onto_transparent_black(real, color):
    dup = solid(2, 2, color).copy()
    for row in pixels(dup):
        for got in row:
            assert_close(got, blend(ALPHA, color, CLEAR))
