"""Pickling of Cache: reduce, set-state, the unpickle function and copy.copy."""
import copy
import pickle

import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

from support import IntReturnsStr

Cache = qc.Cache
unpickle = qc.__pyx_unpickle_Cache
A = list(CacheType)[0]
CURRENT, ALT1, ALT2 = 72908734, 102692398, 243440716
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


class Sub(Cache):
    pass


# ---- reduce --------------------------------------------------------------------


def test_fresh_cache_reduces_to_the_set_state_form():
    c = Cache()
    func, args, state = c.__reduce__()
    assert func is unpickle
    assert args == (Cache, CURRENT, None)
    assert state[0] is c.cache and state[1] is c.cache_default and len(state) == 2


def test_template_alone_still_uses_set_state():
    c = Cache()
    c.cache = None
    func, args, state = c.__reduce__()
    assert args == (Cache, CURRENT, None) and state == (None, c.cache_default)


def test_both_fields_none_use_the_direct_form():
    assert Cache.__new__(Cache).__reduce__() == (unpickle, (Cache, CURRENT, (None, None)))


def test_subclass_instance_dict_travels_as_third_element():
    s = Sub()
    s.x = 1
    func, args, state = s.__reduce__()
    assert args[0] is Sub and state[2] == {"x": 1} and len(state) == 3
    s2 = pickle.loads(pickle.dumps(s))
    assert type(s2) is Sub and s2.x == 1 and s2.cache == s.cache


def test_subclass_with_empty_instance_dict_has_two_elements():
    _, _, state = Sub().__reduce__()
    assert len(state) == 2


def test_reduce_without_cache_type_is_a_name_error(monkeypatch):
    # the instance-dict lookup goes through member-name access
    c = Cache()
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError, match="name 'CacheType' is not defined"):
        c.__reduce__()


def test_reduce_without_unpickle_function_is_a_name_error(monkeypatch):
    c = Cache()
    monkeypatch.delattr(qc, "__pyx_unpickle_Cache")
    with pytest.raises(NameError) as e:
        c.__reduce__()
    assert str(e.value) == "name '__pyx_unpickle_Cache' is not defined"


def test_reduce_takes_no_arguments():
    with pytest.raises(TypeError) as e:
        Cache().__reduce__(1)
    assert str(e.value) == "__reduce__() takes no arguments (1 given)"


# ---- round trips ---------------------------------------------------------------


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_round_trip_keeps_contents_and_order(protocol):
    c = Cache()
    c.set(A, [1, 2])
    c.set("x", 3)
    c.cache_default[A] = "default"
    c2 = pickle.loads(pickle.dumps(c, protocol))
    assert type(c2) is Cache
    assert c2.cache == c.cache and list(c2.cache) == list(c.cache)
    assert c2.cache_default == c.cache_default and list(c2.cache_default) == list(c.cache_default)
    assert c2.cache is not c2.cache_default
    assert c2.get("x") == 3 and c2.get(A) == [1, 2]


def test_round_trip_keeps_one_shared_dict_shared():
    c = Cache()
    c.cache_default = c.cache
    c2 = pickle.loads(pickle.dumps(c))
    assert c2.cache is c2.cache_default


@pytest.mark.parametrize("fields", [(None, {}), ({}, None), (None, None)])
def test_round_trip_of_none_fields(fields):
    c = Cache.__new__(Cache)
    c.cache, c.cache_default = fields
    c2 = pickle.loads(pickle.dumps(c))
    assert (c2.cache, c2.cache_default) == fields


def test_copy_copy_shares_both_dicts():
    c = Cache()
    c2 = copy.copy(c)
    assert type(c2) is Cache and c2 is not c
    assert c2.cache is c.cache and c2.cache_default is c.cache_default


# ---- the unpickle function -------------------------------------------------------


@pytest.mark.parametrize("checksum", [CURRENT, ALT1, ALT2, float(CURRENT) + 0.9])
def test_unpickle_accepts_the_three_checksums(checksum):
    live, default = {A: 1}, {A: None}
    c = unpickle(Cache, checksum, (live, default))
    assert c.cache is live and c.cache_default is default


def test_unpickle_refuses_other_checksums():
    with pytest.raises(pickle.PickleError) as e:
        unpickle(Cache, 1, None)
    assert str(e.value) == (
        "Incompatible checksums (0x1 vs (0x4587fbe, 0x61ef62e, 0xe829c4c) = (cache, cache_default))"
    )


def test_checksum_message_shows_low_32_bits():
    with pytest.raises(pickle.PickleError, match=r"^Incompatible checksums \(0xffffffff vs"):
        unpickle(Cache, -1, None)


def test_unpickle_with_none_state_skips_init():
    c = unpickle(Cache, CURRENT, None)
    assert type(c) is Cache and c.cache is None and c.cache_default is None


def test_unpickle_keyword_form():
    c = unpickle(__pyx_type=Sub, __pyx_checksum=CURRENT, __pyx_state=None)
    assert type(c) is Sub


@pytest.mark.parametrize(
    "checksum, state, error, message",
    [
        pytest.param(CURRENT, [], TypeError,
                     "Argument '__pyx_state' has incorrect type (expected tuple, got list)", id="state-list"),
        pytest.param(1, [], TypeError,
                     "Argument '__pyx_state' has incorrect type (expected tuple, got list)",
                     id="state-checked-before-checksum"),
        pytest.param("x", [], TypeError, "an integer is required", id="conversion-first"),
        pytest.param(IntReturnsStr(), None, TypeError, "__int__ returned non-int (type str)", id="int-non-int"),
        pytest.param(2**70, None, OverflowError, None, id="overflow"),
    ],
)
def test_unpickle_checks_in_order(checksum, state, error, message):
    with pytest.raises(error) as e:
        unpickle(Cache, checksum, state)
    if message is not None:
        assert str(e.value) == message


def test_unpickle_with_a_foreign_type():
    with pytest.raises(TypeError, match="is not a subtype of"):
        unpickle(int, CURRENT, None)


def test_unpickle_drops_the_instance_when_the_state_fails():
    with pytest.raises(TypeError) as e:
        unpickle(Cache, CURRENT, ({}, 5))
    assert str(e.value) == "Expected dict, got int"


def test_unpickle_argument_count():
    with pytest.raises(TypeError) as e:
        unpickle(Cache, CURRENT)
    assert str(e.value) == "__pyx_unpickle_Cache() takes exactly 3 positional arguments (2 given)"


# ---- __setstate__ -------------------------------------------------------------------


def test_setstate_stores_the_state_objects_themselves():
    c = Cache()
    live, default = {"a": 1}, {"a": None}
    assert c.__setstate__((live, default)) is None
    assert c.cache is live and c.cache_default is default
    c.__setstate__(__pyx_state=(None, None))
    assert c.cache is None and c.cache_default is None


@pytest.mark.parametrize(
    "state, message",
    [
        (None, "cannot pass None into a C function argument that is declared 'not None'"),
        ([{}, {}], "Expected tuple, got list"),
        (type("T", (tuple,), {})(({}, {})), "Expected tuple, got T"),
    ],
)
def test_setstate_wants_an_exact_tuple_and_changes_nothing(state, message):
    c = Cache()
    live, default = c.cache, c.cache_default
    with pytest.raises(TypeError) as e:
        c.__setstate__(state)
    assert str(e.value) == message
    assert c.cache is live and c.cache_default is default


def test_setstate_second_field_failure_leaves_the_first_stored():
    c = Cache()
    new = {}
    with pytest.raises(TypeError) as e:
        c.__setstate__((new, 5))
    assert str(e.value) == "Expected dict, got int"
    assert c.cache is new


def test_setstate_first_field_failure_changes_nothing():
    c = Cache()
    live, default = c.cache, c.cache_default
    with pytest.raises(TypeError, match="Expected dict, got list"):
        c.__setstate__(([], {}))
    assert c.cache is live and c.cache_default is default


@pytest.mark.parametrize("state", [(), ({},)])
def test_setstate_refuses_a_short_tuple_before_any_change(state):
    c = Cache()
    live, default = c.cache, c.cache_default
    with pytest.raises(ValueError) as e:
        c.__setstate__(state)
    assert str(e.value) == f"state tuple of at least 2 items expected, got {len(state)}"
    assert c.cache is live and c.cache_default is default


def test_unpickle_refuses_a_short_tuple():
    with pytest.raises(ValueError, match="state tuple of at least 2 items expected, got 1"):
        unpickle(Cache, CURRENT, ({},))


def test_true_third_element_on_a_plain_cache():
    c = Cache()
    live, default = {}, {}
    with pytest.raises(AttributeError):
        c.__setstate__((live, default, {"x": 1}))
    assert c.cache is live and c.cache_default is default


@pytest.mark.parametrize("extra", [None, {}, 0])
def test_false_third_element_is_ignored(extra):
    c = Cache()
    c.__setstate__(({}, {}, extra))
    assert c.cache == {}


def test_third_element_merges_into_the_instance_dict():
    s = Sub()
    s.x, s.y = 1, 2
    s.__setstate__((s.cache, s.cache_default, {"x": 10, "z": 3}))
    assert s.__dict__ == {"x": 10, "y": 2, "z": 3}


def test_class_dict_entries():
    assert Cache.__dict__["__reduce__"].__qualname__ == "Cache.__reduce__"
    assert Cache.__dict__["__setstate__"].__qualname__ == "Cache.__setstate__"
    assert unpickle.__module__ == "quba_ui.fast.qubacache.qubacache"
    assert unpickle.__name__ == "__pyx_unpickle_Cache"
