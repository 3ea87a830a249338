"""The shared number conversions and their messages, seen through the entry
points that use each: unsigned 32-bit (texture id), 64-bit address
(init_raylib_pointers). Signed 32-bit is the blend mode's table (support.py),
in test_bridge_modes.py and test_rtex_blit.py."""
import pytest
import rlrec

from quba_ui.fast.raylib import quba_raylib as qr

from support import IntOnly


class Tex:
    def __init__(self, id=1):
        self.id, self.width, self.height, self.mipmaps, self.format = id, 2, 3, 1, 7


@pytest.fixture(autouse=True)
def recorded():
    qr.init_raylib_pointers(rlrec.addresses())
    rlrec.reset()
    yield


@pytest.mark.parametrize("value, exc, message", [
    (-1, OverflowError, "can't convert negative value to unsigned int"),
    (-2**80, OverflowError, "can't convert negative value to unsigned int"),
    (2**32, OverflowError, "value too large to convert to unsigned int"),
    (2**64, OverflowError, "value too large to convert to unsigned int"),
    (2**80, OverflowError, "value too large to convert to unsigned int"),
    (IntOnly(-3), OverflowError, "can't convert negative value to unsigned int"),
])
def test_unsigned_32_refuses(value, exc, message):
    with pytest.raises(exc) as info:
        qr.draw_texture_rec(Tex(value), (0, 0, 1, 1), (0, 0), (1, 1, 1))
    assert str(info.value) == message
    assert rlrec.calls() == []


@pytest.mark.parametrize("value", [0, 2**32 - 1, IntOnly(7), 7.9])
def test_unsigned_32_accepts(value):
    qr.draw_texture_rec(Tex(value), (0, 0, 1, 1), (0, 0), (1, 1, 1))
    assert rlrec.calls()[0].args[0].id == int(getattr(value, "v", value))


def test_address_beyond_64_bits_keeps_the_interpreters_message():
    with pytest.raises(OverflowError) as info:
        qr.init_raylib_pointers({"BeginDrawing": 2**64})
    assert str(info.value) == "int too big to convert"
