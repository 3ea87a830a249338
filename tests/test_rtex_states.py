"""The three states (Empty, Loaded, Killed) against each kind of operation."""
import pytest

import rlrec
from rlrec import Call

from rtex_support import (NOT_LOADED, QbRect, QbRenderTexture, QbVector2, calls, fresh, make, rl, slot,
                               tb_names)

# objects dropped in these tests are unloaded through the recording binding, never the real one
pytestmark = pytest.mark.usefixtures("rl")


class Display:
    def fast_blit_pro(self, texture, dest, flip, color):
        rlrec.note("fast_blit_pro")


@pytest.fixture
def display(monkeypatch):
    from quba_ui.core.state import quba_state
    monkeypatch.setattr(quba_state.window, "display", Display())


def in_state(state):
    if state == "Empty":
        return QbRenderTexture.__new__(QbRenderTexture)
    obj = make(8, 4)
    if state == "Killed":
        obj.kill()
    return obj


STATES = ["Empty", "Killed"]

# Operations with the loaded check, as (name, call on the object, source).
CHECKED = [
    ("__enter__", lambda o, s: o.__enter__()),
    ("kill", lambda o, s: o.kill()),
    ("copy", lambda o, s: o.copy()),
    ("blit", lambda o, s: o.blit(s, (0, 0))),
    ("qbblit", lambda o, s: o.qbblit(s, QbVector2(0, 0))),
    ("blit_texture", lambda o, s: o.blit_texture(s.texture, (0, 0))),
    ("clear", lambda o, s: o.clear((0, 0, 0))),
    ("fast_clear", lambda o, s: o.fast_clear((0, 0, 0))),
    ("fill", lambda o, s: o.fill((0, 0, 0))),
    ("with", lambda o, s: o.__class__.__enter__(o)),
]


@pytest.mark.parametrize("state", STATES)
@pytest.mark.parametrize("name, op", CHECKED, ids=[c[0] for c in CHECKED])
def test_checked_operations_refuse_a_target_that_is_not_loaded(rl, display, state, name, op):
    obj, src = in_state(state), make(2, 2)
    fresh()
    with pytest.raises(AssertionError) as e:
        op(obj, src)
    assert str(e.value) == NOT_LOADED
    assert tb_names(e)[0] == f"QbRenderTexture.{name}".replace(".with", ".__enter__")
    assert calls() == []


@pytest.mark.parametrize("name, op", CHECKED, ids=[c[0] for c in CHECKED])
def test_checked_operations_work_when_loaded(rl, display, name, op):
    obj, src = in_state("Loaded"), make(2, 2)
    fresh()
    op(obj, src)
    assert calls() != []
    if name in ("__enter__", "with"):
        obj.__exit__(None, None, None)


@pytest.mark.parametrize("slot_index, args", [
    (5, ((0, 0, 0), 1)), (6, ((0, 0, 0), 1)), (7, ((0, 0, 0), 1)), (8, (1,)),
    (5, ((0, 0, 0), 0)), (6, ((0, 0, 0), 0)), (7, ((0, 0, 0), 0)), (8, (0,)),
])
@pytest.mark.parametrize("state", STATES)
def test_checked_slots_refuse_too(rl, state, slot_index, args):
    obj = in_state(state)
    fresh()
    with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
        slot(slot_index)(obj, *args)
    assert calls() == []


# Operations without the check work on whatever render_texture holds.
@pytest.mark.parametrize("state", ["Empty", "Killed", "Loaded"])
def test_fast_operations_run_in_every_state(rl, display, state):
    obj, src = in_state(state), make(2, 2)
    fresh()
    obj.fast_blit(src, (1, 1))
    obj.fast_blit_texture(src.texture, (1, 1))
    obj.__exit__(None, None, None)
    assert [c.name for c in calls()] == ["DrawTextureRec", "fast_blit_pro", "EndTextureMode"]


def test_killed_object_answers_from_its_old_target_and_size(rl):
    obj = make(8, 4)
    rt, size = obj.render_texture, obj.size
    obj.kill()
    assert (obj.texture, obj.id, obj.depth) == (rt.texture, rt.id, rt.depth)
    assert (obj.width, obj.height, obj.get_width(), obj.get_height()) == (8, 4, 8.0, 4.0)
    r = obj.get_rect()
    assert type(r) is QbRect and (r.w, r.h) == (8.0, 4.0)
    assert obj.size is size


@pytest.mark.parametrize("getter", ["get_width", "get_height", "get_rect"])
def test_empty_object_getters(getter):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute '[xy]'$"):
        getattr(obj, getter)()


@pytest.mark.parametrize("state", ["Empty", "Killed"])
def test_dropping_an_object_that_is_not_loaded_unloads_nothing(rl, state):
    obj = in_state(state)
    fresh()
    del obj
    assert calls() == []


def test_dropping_a_loaded_object_unloads_it(rl):
    obj = in_state("Loaded")
    rid = obj.render_texture.id
    fresh()
    del obj
    assert calls() == [Call("IsWindowReady", ()), Call("UnloadRenderTexture", (rid,))]
