"""Pickling: reduce forms per state, __setstate__, the unpickle function's checks
in order, and round trips through pickle, copy.copy and copy.deepcopy."""
import copy
import pickle

import pytest

from rlrec import BindingRenderTexture, BindingTexture

from rtex_support import QbRenderTexture, QbVector2, calls, make, rl, rtm, tb_names

UNPICKLE = rtm.__pyx_unpickle_QbRenderTexture
CHECKSUM = 226208704
V2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"

# objects dropped in these tests are unloaded through the recording binding, never the real one
pytestmark = pytest.mark.usefixtures("rl")


class Sub(QbRenderTexture):
    pass


class Vec(QbVector2):
    pass


def loose_target(rid):
    """A binding render texture with an id the recording binding never hands out."""
    return BindingRenderTexture(rid, BindingTexture(rid + 1, 4, 4, 1, 7), BindingTexture(rid + 2, 4, 4, 1, 19))


# ---- reduce ---------------------------------------------------------------------------------------

def test_reduce_loaded(rl):
    obj = make()
    r = obj.__reduce__()
    assert r == (UNPICKLE, (QbRenderTexture, CHECKSUM, None), (True, obj.render_texture, obj.size))
    assert r[2][1] is obj.render_texture and r[2][2] is obj.size


def test_reduce_killed(rl):
    obj = make()
    obj.kill()
    assert obj.__reduce__() == (UNPICKLE, (QbRenderTexture, CHECKSUM, None),
                                (False, obj.render_texture, obj.size))


@pytest.mark.parametrize("loaded", [False, True])
def test_reduce_direct_form_when_both_fields_are_none(loaded):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    obj.loaded = loaded
    assert obj.__reduce__() == (UNPICKLE, (QbRenderTexture, CHECKSUM, (loaded, None, None)))


@pytest.mark.parametrize("rt, size", [(None, QbVector2(1, 1)), (5, None)])
def test_reduce_setstate_form_when_one_field_is_set(rt, size):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    obj.render_texture, obj.size = rt, size
    assert obj.__reduce__() == (UNPICKLE, (QbRenderTexture, CHECKSUM, None), (False, rt, size))


def test_reduce_subclass_with_dict():
    obj = Sub.__new__(Sub)
    assert obj.__reduce__() == (UNPICKLE, (Sub, CHECKSUM, (False, None, None)))
    obj.x = 1
    assert obj.__reduce__() == (UNPICKLE, (Sub, CHECKSUM, None), (False, None, None, {"x": 1}))


def test_reduce_takes_no_arguments():
    with pytest.raises(TypeError, match=r"^__reduce__\(\) takes no arguments \(1 given\)$"):
        QbRenderTexture.__new__(QbRenderTexture).__reduce__(1)


def test_reduce_needs_the_unpickle_function(monkeypatch):
    monkeypatch.delattr(rtm, "__pyx_unpickle_QbRenderTexture")
    with pytest.raises(NameError, match="^name '__pyx_unpickle_QbRenderTexture' is not defined$"):
        QbRenderTexture.__new__(QbRenderTexture).__reduce__()


# ---- the unpickle function -------------------------------------------------------------------------

@pytest.mark.parametrize("checksum", [226208704, 134879056, 81715361, 226208704.7])
def test_accepted_checksums(checksum):
    obj = UNPICKLE(QbRenderTexture, checksum, (1, None, None))
    assert type(obj) is QbRenderTexture
    assert obj.loaded is True and obj.render_texture is None and obj.size is None


def test_no_state_gives_an_empty_object():
    obj = UNPICKLE(__pyx_type=Sub, __pyx_checksum=CHECKSUM, __pyx_state=None)
    assert type(obj) is Sub and obj.loaded is False and obj.size is None


def test_refused_checksum():
    with pytest.raises(pickle.PickleError) as e:
        UNPICKLE(QbRenderTexture, 1, (1, None, None))
    assert str(e.value) == ("Incompatible checksums (0x1 vs (0xd7babc0, 0x80a1750, 0x4dee0a1) = "
                            "(loaded, render_texture, size))")


@pytest.mark.parametrize("checksum, state, exc, message", [
    ("x", None, TypeError, "an integer is required"),
    (2 ** 70, None, OverflowError, None),
    (1, [1, None, None], TypeError,
     "Argument '__pyx_state' has incorrect type (expected tuple, got list)"),
    (CHECKSUM, (True, None, (1, 2)), TypeError, f"Cannot convert tuple to {V2}"),
    (CHECKSUM, (True, None), ValueError, "state tuple of at least 3 items expected, got 2"),
    (CHECKSUM, (True, None, None, {"x": 1}), AttributeError, None),
])
def test_unpickle_checks_in_order(checksum, state, exc, message):
    with pytest.raises(exc) as e:
        UNPICKLE(QbRenderTexture, checksum, state)
    if message is not None:
        assert str(e.value) == message


def test_unpickle_of_a_foreign_type():
    with pytest.raises(TypeError):
        UNPICKLE(int, CHECKSUM, None)


def test_unpickle_argument_count():
    with pytest.raises(TypeError, match=r"takes exactly 3 positional arguments \(2 given\)$"):
        UNPICKLE(QbRenderTexture, CHECKSUM)


def test_size_subclass_passes():
    v = Vec(1, 2)
    assert UNPICKLE(QbRenderTexture, CHECKSUM, (0, "anything", v)).size is v


# ---- __setstate__ ----------------------------------------------------------------------------------

def test_setstate_applies_in_order():
    obj = QbRenderTexture.__new__(QbRenderTexture)
    v = QbVector2(3, 3)
    assert obj.__setstate__((None, "rt", v)) is None
    assert (obj.loaded, obj.render_texture, obj.size) == (False, "rt", v)


def test_setstate_size_error_after_the_first_two():
    obj = QbRenderTexture.__new__(QbRenderTexture)
    with pytest.raises(TypeError, match=f"^Cannot convert int to {V2}$"):
        obj.__setstate__((1, "rt", 5))
    assert (obj.loaded, obj.render_texture, obj.size) == (True, "rt", None)
    obj.loaded = False


class BadTruth:
    def __bool__(self):
        raise ZeroDivisionError


def test_setstate_truth_error_changes_nothing():
    obj = QbRenderTexture.__new__(QbRenderTexture)
    with pytest.raises(ZeroDivisionError):
        obj.__setstate__((BadTruth(), "rt", None))
    assert (obj.loaded, obj.render_texture) == (False, None)


@pytest.mark.parametrize("state, message", [
    (None, "cannot pass None into a C function argument that is declared 'not None'"),
    ([0, None, None], "Expected tuple, got list"),
])
def test_setstate_argument(state, message):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    with pytest.raises(TypeError) as e:
        obj.__setstate__(state)
    assert str(e.value) == message
    assert tb_names(e) == ["QbRenderTexture.__setstate__"]


def test_setstate_by_keyword():
    obj = QbRenderTexture.__new__(QbRenderTexture)
    obj.__setstate__(__pyx_state=(0, 1, None))
    assert obj.render_texture == 1


def test_setstate_extra_element_is_merged_into_a_subclass_dict():
    obj = Sub.__new__(Sub)
    obj.a = 1
    obj.__setstate__((0, None, None, {"b": 2, "a": 3}))
    assert obj.__dict__ == {"a": 3, "b": 2}
    obj.__setstate__((0, None, None, {}))
    assert obj.__dict__ == {"a": 3, "b": 2}


# ---- round trips ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("how", ["pickle", "deepcopy"])
def test_round_trip_rebuilds_the_state(rl, how):
    obj = make(6, 3)
    back = pickle.loads(pickle.dumps(obj)) if how == "pickle" else copy.deepcopy(obj)
    assert type(back) is QbRenderTexture and back.loaded is True
    assert back.render_texture == obj.render_texture and back.render_texture is not obj.render_texture
    assert (back.size.x, back.size.y) == (6, 3) and back.size is not obj.size
    assert [c.name for c in calls()] == ["LoadRenderTexture"]


def test_copy_copy_shares_the_fields(rl):
    obj = make()
    c = copy.copy(obj)
    assert c is not obj and c.loaded is True
    assert c.render_texture is obj.render_texture and c.size is obj.size


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_round_trip_of_a_subclass_keeps_its_attributes(protocol):
    obj = Sub.__new__(Sub)
    obj.size = QbVector2(2, 5)
    obj.tag = "t"
    back = pickle.loads(pickle.dumps(obj, protocol))
    assert type(back) is Sub and back.tag == "t" and back.size.y == 5 and back.loaded is False


def test_round_trip_of_an_empty_object():
    back = pickle.loads(pickle.dumps(QbRenderTexture.__new__(QbRenderTexture)))
    assert (back.loaded, back.render_texture, back.size) == (False, None, None)


def test_restoring_never_loads(rl):
    state = (True, loose_target(7001), QbVector2(4, 4))
    obj = UNPICKLE(QbRenderTexture, CHECKSUM, None)
    obj.__setstate__(state)
    assert obj.loaded is True and obj.render_texture is state[1]
    assert calls() == []
    obj.kill()
    assert [c.name for c in calls()] == ["UnloadRenderTexture"]
