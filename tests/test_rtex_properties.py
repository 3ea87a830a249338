"""The properties: the three fields with their setter rules, and the five
read-only properties computed from whatever the fields hold."""
from types import SimpleNamespace

import pytest

from rtex_support import QbRenderTexture, QbVector2, calls, make, rl, tb_names
from support import Truth

V2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"

# objects dropped in these tests are unloaded through the recording binding, never the real one
pytestmark = pytest.mark.usefixtures("rl")


class Vec(QbVector2):
    pass


@pytest.fixture
def empty():
    return QbRenderTexture.__new__(QbRenderTexture)


def test_allocation_gives_an_empty_object(empty):
    assert empty.render_texture is None and empty.size is None and empty.loaded is False


@pytest.mark.parametrize("value", [None, 5, "x", SimpleNamespace(id=3)])
def test_render_texture_stores_any_object(empty, value):
    empty.render_texture = value
    assert empty.render_texture is value


def test_render_texture_delete_stores_none(empty):
    empty.render_texture = 7
    del empty.render_texture
    assert empty.render_texture is None


@pytest.mark.parametrize("value", [QbVector2(1, 2), Vec(3, 4), None])
def test_size_accepts_vectors_and_none(empty, value):
    empty.size = value
    assert empty.size is value


@pytest.mark.parametrize("value, name", [(5, "int"), ((1, 2), "tuple"), ("s", "str")])
def test_size_refuses_other_values_and_keeps_the_old_one(empty, value, name):
    v = QbVector2(1, 1)
    empty.size = v
    with pytest.raises(TypeError) as e:
        empty.size = value
    assert str(e.value) == f"Cannot convert {name} to {V2}"
    assert tb_names(e) == ["QbRenderTexture.size.__set__"]
    assert empty.size is v


def test_size_delete_stores_none(empty):
    empty.size = QbVector2(1, 1)
    del empty.size
    assert empty.size is None


@pytest.mark.parametrize("value, stored", [
    (True, True), (False, False), (None, False), (1, True), (0, False), ([], False), ([0], True),
    (Truth(True), True), (Truth(False), False),
])
def test_loaded_stores_the_truth_value(empty, value, stored):
    empty.loaded = value
    assert empty.loaded is stored


def test_loaded_truth_error_propagates(empty):
    empty.loaded = True
    with pytest.raises(ZeroDivisionError) as e:
        empty.loaded = Truth(ZeroDivisionError("no"))
    assert tb_names(e) == ["QbRenderTexture.loaded.__set__"]
    assert empty.loaded is True


def test_loaded_cannot_be_deleted(empty):
    with pytest.raises(NotImplementedError) as e:
        del empty.loaded
    assert str(e.value) == "__del__"


def test_writes_load_and_unload_nothing(rl):
    obj = make()
    rt = obj.render_texture
    obj.loaded = False
    obj.render_texture = None
    obj.render_texture = rt
    obj.loaded = True
    assert [c.name for c in calls()] == ["LoadRenderTexture"]


# ---- read-only properties ---------------------------------------------------------------------

def test_derived_properties_read_the_fields_on_each_read(rl):
    obj = make(10, 20)
    rt = obj.render_texture
    assert (obj.texture, obj.id, obj.depth) == (rt.texture, rt.id, rt.depth)
    assert (obj.width, obj.height) == (10, 20)
    other = SimpleNamespace(texture="t", id="i", depth="d")
    obj.render_texture = other
    obj.size = Vec(1.5, 2.5)
    assert (obj.texture, obj.id, obj.depth, obj.width, obj.height) == ("t", "i", "d", 1.5, 2.5)
    obj.render_texture = rt


@pytest.mark.parametrize("prop, attr", [
    ("texture", "texture"), ("id", "id"), ("depth", "depth"), ("width", "x"), ("height", "y"),
])
def test_derived_properties_of_an_empty_object(empty, prop, attr):
    with pytest.raises(AttributeError) as e:
        getattr(empty, prop)
    assert str(e.value) == f"'NoneType' object has no attribute '{attr}'"
    assert tb_names(e) == [f"QbRenderTexture.{prop}.__get__"]


@pytest.mark.parametrize("prop", ["texture", "id", "depth", "width", "height"])
def test_derived_properties_are_read_only(empty, prop):
    with pytest.raises(AttributeError):
        setattr(empty, prop, 1)
