"""Pickling of the native classes: the reduce recipe and its two forms,
__setstate__, the unpickle function's checks in order, and round trips through
pickle and copy.copy; one suite over QbRenderTexture and Cache, then what only
one of them has."""
import copy
import itertools
import pickle
import traceback
from typing import Callable, NamedTuple

import pytest

from rlrec import BindingRenderTexture, BindingTexture

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc
from quba_ui.fast.qubacache.qubacache import Cache

from rtex_support import QbRenderTexture, QbVector2, calls, make, rl, rtm  # noqa: F401  (rl: fixture)
from support import IntReturnsStr

# objects dropped in these tests are unloaded through the recording binding, never the real one
pytestmark = pytest.mark.usefixtures("rl")

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)
V2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"


class RtexSub(QbRenderTexture):
    pass


class CacheSub(Cache):
    pass


class Kind(NamedTuple):
    cls: type
    sub: type
    module: object
    checksums: tuple        # the current one, then the two alternates
    fields: tuple           # the state tuple's order
    objects: dict           # object field -> a value for it; the direct form only when all are None
    sample: Callable        # a state tuple of fresh objects, and what the fields then hold
    made: Callable          # an initialised instance
    incompatible: str       # the checksum message after "(0x... vs "

    @property
    def unpickle(self):
        return getattr(self.module, f"__pyx_unpickle_{self.cls.__name__}")

    @property
    def checksum(self):
        return self.checksums[0]

    def state(self, obj):
        return tuple(getattr(obj, f) for f in self.fields)

    def __repr__(self):
        return self.cls.__name__


def rtex_sample():
    target, size = object(), QbVector2(3, 3)
    return (0, target, size), (False, target, size)  # loaded is stored as a truth value


def cache_sample():
    live, default = {"a": 1}, {"a": None}
    return (live, default), (live, default)


RTEX = Kind(QbRenderTexture, RtexSub, rtm, (226208704, 134879056, 81715361), ("loaded", "render_texture", "size"),
            {"render_texture": lambda: 5, "size": lambda: QbVector2(1, 1)}, rtex_sample,
            lambda cls: cls(QbVector2(4, 4)), "(0xd7babc0, 0x80a1750, 0x4dee0a1) = (loaded, render_texture, size))")
CACHE = Kind(Cache, CacheSub, qc, (72908734, 102692398, 243440716), ("cache", "cache_default"),
             {"cache": dict, "cache_default": dict}, cache_sample, lambda cls: cls(),
             "(0x4587fbe, 0x61ef62e, 0xe829c4c) = (cache, cache_default))")
KINDS = [RTEX, CACHE]
by_kind = pytest.mark.parametrize("kind", KINDS, ids=repr)


def bare(cls):
    """An instance as the creation slot leaves it: no __init__."""
    return cls.__new__(cls)


def package_entries(excinfo):
    return [f.name for f in traceback.extract_tb(excinfo.value.__traceback__) if f.name.startswith("quba_ui.")]


def assert_holds(kind, obj, applied):
    assert all(a is b for a, b in zip(kind.state(obj), applied)), (kind.state(obj), applied)


# ---- reduce -----------------------------------------------------------------------------------------

@by_kind
def test_reduce_direct_form_when_the_object_fields_are_none(kind):
    obj = bare(kind.cls)
    assert obj.__reduce__() == (kind.unpickle, (kind.cls, kind.checksum, kind.state(obj)))


@pytest.mark.parametrize("kind, field", [(k, f) for k in KINDS for f in k.objects], ids=lambda v: str(v))
def test_reduce_set_state_form_when_one_object_field_is_set(kind, field):
    obj = bare(kind.cls)
    setattr(obj, field, kind.objects[field]())
    func, args, state = obj.__reduce__()
    assert (func, args) == (kind.unpickle, (kind.cls, kind.checksum, None))
    assert_holds(kind, obj, state)
    assert len(state) == len(kind.fields)


@by_kind
def test_reduce_of_an_initialised_object_hands_over_its_fields(kind):
    obj = kind.made(kind.cls)
    func, args, state = obj.__reduce__()
    assert (func, args) == (kind.unpickle, (kind.cls, kind.checksum, None))
    assert_holds(kind, obj, state)
    assert len(state) == len(kind.fields)


@by_kind
def test_reduce_of_a_subclass_adds_its_instance_dict_only_when_not_empty(kind):
    obj = bare(kind.sub)
    assert obj.__reduce__() == (kind.unpickle, (kind.sub, kind.checksum, kind.state(obj)))
    obj.x = 1
    assert obj.__reduce__() == (kind.unpickle, (kind.sub, kind.checksum, None), kind.state(obj) + ({"x": 1},))
    made = kind.made(kind.sub)
    assert made.__reduce__()[2] == kind.state(made)


@by_kind
def test_reduce_needs_the_unpickle_function(kind, monkeypatch):
    name = kind.unpickle.__name__
    monkeypatch.delattr(kind.module, name)
    with pytest.raises(NameError) as e:
        bare(kind.cls).__reduce__()
    assert str(e.value) == f"name '{name}' is not defined"


# ---- the unpickle function ---------------------------------------------------------------------------

@by_kind
@pytest.mark.parametrize("which", [0, 1, 2, "float"])
def test_unpickle_accepts_the_three_checksums(kind, which):
    checksum = kind.checksum + 0.9 if which == "float" else kind.checksums[which]
    state, applied = kind.sample()
    obj = kind.unpickle(kind.cls, checksum, state)
    assert type(obj) is kind.cls
    assert_holds(kind, obj, applied)


@by_kind
@pytest.mark.parametrize("given", [1, -1, 2**32 + 5])
def test_unpickle_refuses_other_checksums_showing_their_low_32_bits(kind, given):
    with pytest.raises(pickle.PickleError) as e:
        kind.unpickle(kind.cls, given, None)
    assert str(e.value) == f"Incompatible checksums (0x{given & 0xFFFFFFFF:x} vs {kind.incompatible}"


@by_kind
def test_unpickle_without_state_skips_init_and_takes_keywords(kind):
    obj = kind.unpickle(__pyx_type=kind.sub, __pyx_checksum=kind.checksum, __pyx_state=None)
    assert type(obj) is kind.sub
    assert kind.state(obj) == kind.state(bare(kind.cls))


def checks_in_order(kind):
    n = len(kind.fields)
    short = kind.sample()[0][:-1]
    incorrect = "Argument '__pyx_state' has incorrect type (expected tuple, got list)"
    return [
        pytest.param(kind, "x", [], TypeError, "an integer is required", id=f"{kind!r}-conversion-first"),
        pytest.param(kind, IntReturnsStr(), None, TypeError, "__int__ returned non-int (type str)",
                     id=f"{kind!r}-int-non-int"),
        pytest.param(kind, 2**70, None, OverflowError, None, id=f"{kind!r}-overflow"),
        pytest.param(kind, kind.checksum, [], TypeError, incorrect, id=f"{kind!r}-state-list"),
        pytest.param(kind, 1, [], TypeError, incorrect, id=f"{kind!r}-state-before-checksum"),
        pytest.param(kind, kind.checksum, short, ValueError, f"state tuple of at least {n} items expected, got {n - 1}",
                     id=f"{kind!r}-short-state"),
        pytest.param(kind, kind.checksum, kind.sample()[0] + ({"x": 1},), AttributeError, None,
                     id=f"{kind!r}-instance-dict-on-a-plain-class"),
    ]


@pytest.mark.parametrize("kind, checksum, state, exc, message", checks_in_order(RTEX) + checks_in_order(CACHE))
def test_unpickle_checks_in_order(kind, checksum, state, exc, message):
    with pytest.raises(exc) as e:
        kind.unpickle(kind.cls, checksum, state)
    if message is not None:
        assert str(e.value) == message


@by_kind
def test_unpickle_of_a_foreign_type(kind):
    name = f"{kind.cls.__module__}.{kind.cls.__qualname__}"
    with pytest.raises(TypeError) as e:
        kind.unpickle(int, kind.checksum, None)
    assert str(e.value) == f"{name}.__new__(int): int is not a subtype of {name}"


# ---- __setstate__ -------------------------------------------------------------------------------------

@by_kind
def test_setstate_stores_the_state_objects_themselves(kind):
    obj = bare(kind.cls)
    empty = kind.state(obj)
    state, applied = kind.sample()
    assert obj.__setstate__(state) is None
    assert_holds(kind, obj, applied)
    obj.__setstate__(__pyx_state=empty)
    assert kind.state(obj) == empty


@by_kind
@pytest.mark.parametrize("wrap, message", [
    (lambda s: None, "cannot pass None into a C function argument that is declared 'not None'"),
    (list, "Expected tuple, got list"),
    (type("T", (tuple,), {}), "Expected tuple, got T"),
], ids=["none", "list", "tuple-subclass"])
def test_setstate_wants_an_exact_tuple_and_changes_nothing(kind, wrap, message):
    obj = kind.made(kind.cls)
    before = kind.state(obj)
    with pytest.raises(TypeError) as e:
        obj.__setstate__(wrap(kind.sample()[0]))
    assert str(e.value) == message
    assert package_entries(e) == [f"{kind.module.__name__}.{kind.cls.__name__}.__setstate__"]
    assert_holds(kind, obj, before)


@pytest.mark.parametrize("kind, length", [(k, n) for k in KINDS for n in range(len(k.fields))], ids=str)
def test_setstate_refuses_a_short_tuple_before_any_change(kind, length):
    obj = kind.made(kind.cls)
    before = kind.state(obj)
    with pytest.raises(ValueError) as e:
        obj.__setstate__(kind.sample()[0][:length])
    assert str(e.value) == f"state tuple of at least {len(kind.fields)} items expected, got {length}"
    assert_holds(kind, obj, before)


@by_kind
def test_true_extra_element_on_a_plain_class_fails_after_the_fields(kind):
    obj = bare(kind.cls)
    state, applied = kind.sample()
    with pytest.raises(AttributeError):
        obj.__setstate__(state + ({"x": 1},))
    assert_holds(kind, obj, applied)


@by_kind
@pytest.mark.parametrize("extra", [None, {}, 0])
def test_false_extra_element_is_ignored(kind, extra):
    obj = bare(kind.cls)
    state, applied = kind.sample()
    obj.__setstate__(state + (extra,))
    assert_holds(kind, obj, applied)


@by_kind
def test_extra_element_merges_into_a_subclass_dict(kind):
    obj = bare(kind.sub)
    obj.a = 1
    state = kind.sample()[0]
    obj.__setstate__(state + ({"b": 2, "a": 3},))
    assert obj.__dict__ == {"a": 3, "b": 2}
    obj.__setstate__(state + ({},))
    assert obj.__dict__ == {"a": 3, "b": 2}


# ---- round trips ------------------------------------------------------------------------------------------

@by_kind
@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_round_trip_rebuilds_equal_fields(kind, protocol):
    obj = kind.made(kind.cls)
    back = pickle.loads(pickle.dumps(obj, protocol))
    assert type(back) is kind.cls
    assert kind.state(back) == kind.state(obj)
    assert all(getattr(back, f) is not getattr(obj, f) for f in kind.objects)


@by_kind
@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_round_trip_of_a_subclass_keeps_its_attributes(kind, protocol):
    obj = bare(kind.sub)
    field = next(iter(kind.objects))
    setattr(obj, field, kind.objects[field]())
    obj.tag = "t"
    back = pickle.loads(pickle.dumps(obj, protocol))
    assert type(back) is kind.sub and back.tag == "t"
    assert kind.state(back) == kind.state(obj)


@by_kind
@pytest.mark.parametrize("nones", [c for n in range(3) for c in itertools.combinations(range(2), n)], ids=str)
def test_round_trip_of_none_object_fields(kind, nones):
    obj = bare(kind.cls)
    for i, field in enumerate(kind.objects):
        setattr(obj, field, None if i in nones else kind.objects[field]())
    back = pickle.loads(pickle.dumps(obj))
    assert kind.state(back) == kind.state(obj)


@by_kind
def test_copy_copy_shares_the_fields(kind):
    obj = kind.made(kind.cls)
    c = copy.copy(obj)
    assert type(c) is kind.cls and c is not obj
    assert_holds(kind, c, kind.state(obj))


@by_kind
def test_class_dict_entries(kind):
    name = kind.cls.__name__
    assert kind.cls.__dict__["__reduce__"].__qualname__ == f"{name}.__reduce__"
    assert kind.cls.__dict__["__setstate__"].__qualname__ == f"{name}.__setstate__"
    assert kind.unpickle.__module__ == kind.module.__name__
    assert kind.unpickle.__name__ == f"__pyx_unpickle_{name}"


# ---- QbRenderTexture only ----------------------------------------------------------------------------------

RT_UNPICKLE = rtm.__pyx_unpickle_QbRenderTexture
RT_CHECKSUM = RTEX.checksum


def loose_target(rid):
    """A binding render texture with an id the recording binding never hands out."""
    return BindingRenderTexture(rid, BindingTexture(rid + 1, 4, 4, 1, 7), BindingTexture(rid + 2, 4, 4, 1, 19))


def test_rtex_reduce_killed():
    obj = make()
    obj.kill()
    assert obj.__reduce__() == (RT_UNPICKLE, (QbRenderTexture, RT_CHECKSUM, None),
                                (False, obj.render_texture, obj.size))


def test_rtex_reduce_direct_form_carries_loaded():
    obj = bare(QbRenderTexture)
    obj.loaded = True
    assert obj.__reduce__() == (RT_UNPICKLE, (QbRenderTexture, RT_CHECKSUM, (True, None, None)))


def test_rtex_unpickle_takes_loaded_as_a_truth_value():
    obj = RT_UNPICKLE(QbRenderTexture, RT_CHECKSUM, (1, None, None))
    assert obj.loaded is True and obj.render_texture is None and obj.size is None


def test_rtex_unpickle_refuses_a_size_that_is_no_vector():
    with pytest.raises(TypeError) as e:
        RT_UNPICKLE(QbRenderTexture, RT_CHECKSUM, (True, None, (1, 2)))
    assert str(e.value) == f"Cannot convert tuple to {V2}"


def test_rtex_size_subclass_passes():
    class Vec(QbVector2):
        pass

    v = Vec(1, 2)
    assert RT_UNPICKLE(QbRenderTexture, RT_CHECKSUM, (0, "anything", v)).size is v


def test_rtex_setstate_size_error_after_the_first_two():
    obj = bare(QbRenderTexture)
    with pytest.raises(TypeError, match=f"^Cannot convert int to {V2}$"):
        obj.__setstate__((1, "rt", 5))
    assert (obj.loaded, obj.render_texture, obj.size) == (True, "rt", None)
    obj.loaded = False


class BadTruth:
    def __bool__(self):
        raise ZeroDivisionError("truth")


def test_rtex_setstate_truth_error_changes_nothing():
    obj = bare(QbRenderTexture)
    with pytest.raises(ZeroDivisionError, match="^truth$"):
        obj.__setstate__((BadTruth(), "rt", None))
    assert (obj.loaded, obj.render_texture) == (False, None)


@pytest.mark.parametrize("how", ["pickle", "deepcopy"])
def test_rtex_round_trip_loads_nothing(how):
    obj = make(6, 3)
    back = pickle.loads(pickle.dumps(obj)) if how == "pickle" else copy.deepcopy(obj)
    assert back.loaded is True and (back.size.x, back.size.y) == (6, 3)
    assert back.render_texture == obj.render_texture and back.render_texture is not obj.render_texture
    assert [c.name for c in calls()] == ["LoadRenderTexture"]


def test_rtex_restoring_never_loads():
    state = (True, loose_target(7001), QbVector2(4, 4))
    obj = RT_UNPICKLE(QbRenderTexture, RT_CHECKSUM, None)
    obj.__setstate__(state)
    assert obj.loaded is True and obj.render_texture is state[1]
    assert calls() == []
    obj.kill()
    assert [c.name for c in calls()] == ["UnloadRenderTexture"]


# ---- Cache only --------------------------------------------------------------------------------------------

A = list(CacheType)[0]
C_UNPICKLE = qc.__pyx_unpickle_Cache


def test_cache_reduce_without_cache_type_is_a_name_error(monkeypatch):
    # the instance-dict lookup goes through member-name access
    c = Cache()
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError) as e:
        c.__reduce__()
    assert str(e.value) == "name 'CacheType' is not defined"


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_cache_round_trip_keeps_contents_order_and_members(protocol):
    c = Cache()
    c.set(A, [1, 2])
    c.set("x", 3)
    c.cache_default[A] = "default"
    c2 = pickle.loads(pickle.dumps(c, protocol))
    assert c2.cache == c.cache and list(c2.cache) == list(c.cache)
    assert c2.cache_default == c.cache_default and list(c2.cache_default) == list(c.cache_default)
    assert c2.cache is not c2.cache_default
    assert c2.get("x") == 3 and c2.get(A) == [1, 2]
    # the keys come back as the CacheType members themselves
    assert all(k is m for k, m in zip(c2.cache, CacheType))
    assert all(k is m for k, m in zip(c2.cache_default, CacheType))


def test_cache_round_trip_keeps_one_shared_dict_shared():
    c = Cache()
    c.cache_default = c.cache
    c2 = pickle.loads(pickle.dumps(c))
    assert c2.cache is c2.cache_default


def test_cache_unpickle_drops_the_instance_when_the_state_fails():
    with pytest.raises(TypeError) as e:
        C_UNPICKLE(Cache, CACHE.checksum, ({}, 5))
    assert str(e.value) == "Expected dict, got int"


def test_cache_setstate_second_field_failure_leaves_the_first_stored():
    c = Cache()
    new = {}
    with pytest.raises(TypeError) as e:
        c.__setstate__((new, 5))
    assert str(e.value) == "Expected dict, got int"
    assert c.cache is new


def test_cache_setstate_first_field_failure_changes_nothing():
    c = Cache()
    live, default = c.cache, c.cache_default
    with pytest.raises(TypeError) as e:
        c.__setstate__(([], {}))
    assert str(e.value) == "Expected dict, got list"
    assert c.cache is live and c.cache_default is default
