"""get_width, get_height and get_rect: answered from `size` on every call."""
import pytest

from rtex_support import QbRect, QbRenderTexture, QbVector2, make, rl, slot, tb_names
from support import FloatOnly

# objects dropped in these tests are unloaded through the recording binding, never the real one
pytestmark = pytest.mark.usefixtures("rl")


class Vec(QbVector2):
    pass


def test_getters_answer_floats(rl):
    obj = QbRenderTexture(QbVector2(100.5, 40))
    w, h = obj.get_width(), obj.get_height()
    assert (w, h) == (100.5, 40.0) and type(w) is float and type(h) is float
    r = obj.get_rect()
    assert type(r) is QbRect and (r.x, r.y, r.w, r.h) == (0.0, 0.0, 100.5, 40.0)


def test_getters_follow_size_changes(rl):
    obj = make(10, 10)
    obj.size.x = 12.25
    obj.size = Vec(3, 4)
    assert (obj.get_width(), obj.get_height()) == (3.0, 4.0)
    assert obj.render_texture.texture.width == 10


def test_rect_narrows_to_single_precision(rl):
    obj = QbRenderTexture(QbVector2(0.1, 1e40))
    r = obj.get_rect()
    assert r.w == pytest.approx(0.1, rel=1e-7) and r.w != 0.1
    assert r.h == float("inf")


@pytest.mark.parametrize("getter, attr", [("get_width", "x"), ("get_height", "y"), ("get_rect", "x")])
def test_empty_object_getters_fail_on_size_none(getter, attr):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    with pytest.raises(AttributeError) as e:
        getattr(obj, getter)()
    assert str(e.value) == f"'NoneType' object has no attribute '{attr}'"
    assert tb_names(e) == [f"QbRenderTexture.{getter}", f"QbRenderTexture.{getter}"]


def test_non_numbers_in_size(rl):
    class S(QbVector2):
        x = property(lambda self: "10")
        y = property(lambda self: FloatOnly(2.5))

    obj = QbRenderTexture.__new__(QbRenderTexture)
    obj.size = S(0, 0)
    with pytest.raises(TypeError, match="^must be real number, not str$"):
        obj.get_width()
    with pytest.raises(TypeError, match="^must be real number, not str$"):
        obj.get_rect()
    assert obj.get_height() == 2.5


def test_slots_answer_the_same(rl):
    obj = QbRenderTexture(QbVector2(6.5, 7))
    assert slot(11)(obj, 1) == 6.5 and slot(10)(obj, 1) == 7.0
    r = slot(9)(obj, 1)
    assert (r.w, r.h) == (6.5, 7.0)


def test_slot_failure_is_an_exception(rl):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    for index in (9, 10, 11):
        with pytest.raises(AttributeError):
            slot(index)(obj, 1)
