"""clear, clear_selected, copy and __deepcopy__."""
import copy

import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

Cache = qc.Cache
MEMBERS = list(CacheType)
A, B, C = MEMBERS[:3]


def filled():
    c = Cache()
    for i, m in enumerate(MEMBERS):
        c.set(m, i + 1)
    c.set("x", "extra")
    return c


def reset_keys(c):
    return {k for k, v in c.cache.items() if v is None}


# ---- clear -------------------------------------------------------------------


def test_clear_restores_from_the_template_into_a_new_dict():
    c = Cache()
    c.set(A, 1)
    before = c.cache
    assert c.clear() is None
    assert c.get(A) is None
    assert before[A] == 1 and c.cache is not before


def test_clear_uses_the_template_as_it_is_now():
    c = Cache()
    c.cache_default[A] = 5
    c.clear()
    assert c.get(A) == 5
    assert c.cache is not c.cache_default


def test_clear_with_template_none():
    c = Cache()
    live = c.cache
    c.cache_default = None
    with pytest.raises(AttributeError) as e:
        c.clear()
    assert str(e.value) == "'NoneType' object has no attribute 'copy'"
    assert c.cache is live


# ---- clear_selected ----------------------------------------------------------

ALL = set(MEMBERS)


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        pytest.param((), {}, ALL, id="defaults"),
        pytest.param((), {"blacklist": [A]}, ALL - {A}, id="blacklist"),
        pytest.param((), {"whitelist": [A]}, {A}, id="whitelist"),
        pytest.param(([A], [A]), {}, set(), id="blacklist-wins"),
        pytest.param(([A], [A, B]), {}, {B}, id="both"),
        pytest.param((), {"whitelist": []}, ALL, id="empty-whitelist-is-default"),
        pytest.param((), {"blacklist": ()}, ALL, id="false-tuple-accepted"),
        pytest.param((set(), 0), {}, ALL, id="false-set-and-zero"),
        pytest.param((False, False), {}, ALL, id="false-bools"),
        pytest.param((None, None), {}, ALL, id="explicit-none"),
        pytest.param((), {"whitelist": ["x"]}, {"x"}, id="non-member-key"),
        pytest.param((), {"whitelist": ["x", A], "blacklist": ["x"]}, {A}, id="non-member-blacklisted"),
        pytest.param((), {"whitelist": [A.value]}, set(), id="value-is-not-member"),
    ],
)
def test_clear_selected_table(args, kwargs, expected):
    c = filled()
    assert c.clear_selected(*args, **kwargs) is None
    assert reset_keys(c) == expected
    assert c.get("x") == ("extra" if "x" not in expected else None)


@pytest.mark.parametrize(
    "kwargs, type_name",
    [
        ({"blacklist": (A,)}, "tuple"),
        ({"whitelist": (A,)}, "tuple"),
        ({"blacklist": True}, "bool"),
        ({"whitelist": {A}}, "set"),
        ({"blacklist": (A,), "whitelist": 5}, "tuple"),
        ({"blacklist": type("L", (list,), {})([A])}, "L"),
    ],
)
def test_clear_selected_refuses_true_non_lists_and_resets_nothing(kwargs, type_name):
    c = filled()
    with pytest.raises(TypeError) as e:
        c.clear_selected(**kwargs)
    assert str(e.value) == f"Expected list, got {type_name}"
    assert reset_keys(c) == set()


def test_clear_selected_truth_test_error_propagates():
    class Bad:
        def __bool__(self):
            raise ValueError("no truth")

    with pytest.raises(ValueError, match="no truth"):
        filled().clear_selected(Bad())


def test_reset_gives_none_not_the_template_value():
    c = filled()
    c.cache_default[A] = 5
    c.clear_selected(whitelist=[A])
    assert c.get(A) is None


def test_missing_whitelisted_member_is_not_added():
    c = filled()
    del c.cache[A]
    c.clear_selected()
    assert A not in c.cache


def test_clear_selected_without_cache_type(monkeypatch):
    c = filled()
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError, match="name 'CacheType' is not defined"):
        c.clear_selected()
    assert reset_keys(c) == set()
    c.clear_selected(whitelist=[A])  # a given whitelist needs no CacheType
    assert reset_keys(c) == {A}


def test_clear_selected_with_store_none_is_a_type_error():
    c = Cache()
    template = c.cache_default
    c.cache = None
    with pytest.raises(TypeError) as e:
        c.clear_selected()
    assert str(e.value) == "'NoneType' object is not subscriptable"
    assert c.cache is None and c.cache_default is template


class RaisingEq:
    def __hash__(self):
        return 7

    def __eq__(self, other):
        raise ValueError("cannot compare")


def test_containment_error_keeps_earlier_resets():
    c = filled()
    c.set(RaisingEq(), 1)  # after the members in key order
    with pytest.raises(ValueError, match="cannot compare"):
        c.clear_selected()
    assert reset_keys(c) == ALL


def test_loop_works_on_the_snapshot_taken_at_the_start():
    c = filled()
    done = []

    class Meddler:
        __hash__ = None

        def __eq__(self, other):
            if not done:
                done.append(True)
                del c.cache[B]
                c.cache["late"] = "kept"
            return False

    c.clear_selected(blacklist=[Meddler()], whitelist=[A, B, "late"])
    assert c.cache[B] is None  # removed meanwhile, stored again
    assert c.cache["late"] == "kept"  # added meanwhile, not visited
    assert c.get(A) is None


# ---- copy and __deepcopy__ ----------------------------------------------------


def test_copy_is_an_independent_shallow_copy():
    c = filled()
    shared = [1]
    c.set(A, shared)
    c2 = c.copy()
    assert type(c2) is Cache
    assert c2.cache == c.cache and c2.cache is not c.cache
    assert list(c2.cache) == list(c.cache)
    assert c2.get(A) is shared
    c2.set(B, "changed")
    c2.set("y", 1)
    assert c.get(B) == 2 and "y" not in c.cache


def test_copy_gets_a_fresh_template():
    c = Cache()
    c.cache_default[A] = 5
    c2 = c.copy()
    assert c2.cache_default[A] is None
    assert c2.cache_default is not c.cache_default


def test_copy_of_a_subclass_is_a_plain_cache():
    class Sub(Cache):
        pass

    assert type(Sub().copy()) is Cache


def test_copy_with_store_none():
    c = Cache()
    c.cache = None
    with pytest.raises(AttributeError) as e:
        c.copy()
    assert str(e.value) == "'NoneType' object has no attribute 'copy'"


def test_copy_without_cache_type(monkeypatch):
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError, match="name 'CacheType' is not defined"):
        Cache.__new__(Cache).copy()


def test_deepcopy_is_copy():
    c = filled()
    shared = {"mutable": True}
    c.set(A, shared)
    d = copy.deepcopy(c)
    assert type(d) is Cache
    assert d.cache == c.cache and d.cache is not c.cache
    assert d.get(A) is shared


def test_deepcopy_ignores_memo():
    c = filled()
    memo = {}
    assert c.__deepcopy__(memo).cache == c.cache
    assert memo == {}
    assert c.__deepcopy__(memo=None).cache == c.cache


def test_deepcopy_honours_an_overridden_copy():
    class Sub(Cache):
        def copy(self):
            return "sub copy"

    assert copy.deepcopy(Sub()) == "sub copy"
