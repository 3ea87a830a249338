"""Cache construction, the two dict attributes, the class's shape and collection."""
import enum
import gc

import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

Cache = qc.Cache
MEMBERS = list(CacheType)


class Other(enum.Enum):
    A = 1
    B = 2


class DictSub(dict):
    pass


def test_fresh_cache_holds_every_member_in_order_with_none():
    c = Cache()
    assert c.cache == c.cache_default
    assert c.cache is not c.cache_default
    assert type(c.cache) is dict and type(c.cache_default) is dict
    assert list(c.cache) == MEMBERS
    assert list(c.cache_default) == MEMBERS
    assert set(c.cache.values()) == {None}


def test_creation_slot_alone_leaves_both_fields_none():
    c = Cache.__new__(Cache)
    assert c.cache is None
    assert c.cache_default is None


def test_init_again_rebuilds_both_dicts():
    c = Cache()
    old_live, old_default = c.cache, c.cache_default
    c.set(MEMBERS[0], 1)
    c.set("extra", 2)
    c.__init__()
    assert c.cache is not old_live and c.cache_default is not old_default
    assert list(c.cache) == MEMBERS and c.get(MEMBERS[0]) is None
    assert old_live[MEMBERS[0]] == 1  # the old dict is released, not emptied


def test_cache_type_is_looked_up_at_each_construction(monkeypatch):
    monkeypatch.setattr(qc, "CacheType", Other)
    assert list(Cache().cache) == [Other.A, Other.B]


def test_cache_type_falls_back_to_builtins(monkeypatch):
    import builtins

    monkeypatch.delattr(qc, "CacheType")
    monkeypatch.setattr(builtins, "CacheType", Other, raising=False)
    assert list(Cache().cache_default) == [Other.A, Other.B]


def test_missing_cache_type_is_a_name_error(monkeypatch):
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError) as e:
        Cache()
    assert str(e.value) == "name 'CacheType' is not defined"


def test_repeated_member_adds_nothing(monkeypatch):
    monkeypatch.setattr(qc, "CacheType", ["a", "b", "a"])
    c = Cache()
    assert list(c.cache) == ["a", "b"]


class Boom:
    def __iter__(self):
        yield "a"
        raise ValueError("iteration broke")


@pytest.mark.parametrize("bad, error", [(Boom(), ValueError), ([[1]], TypeError), (5, TypeError)])
def test_failed_default_store_leaves_both_attributes(monkeypatch, bad, error):
    c = Cache()
    live, default = c.cache, c.cache_default
    monkeypatch.setattr(qc, "CacheType", bad)
    with pytest.raises(error):
        c.__init__()
    assert c.cache is live and c.cache_default is default


@pytest.mark.parametrize("attr", ["cache", "cache_default"])
def test_attribute_returns_the_stored_dict_itself(attr):
    c = Cache()
    d = {"k": 1}
    setattr(c, attr, d)
    assert getattr(c, attr) is d


@pytest.mark.parametrize("attr", ["cache", "cache_default"])
@pytest.mark.parametrize("value, type_name", [(DictSub(), "DictSub"), (5, "int"), ([], "list"), ((), "tuple")])
def test_attribute_refuses_anything_but_an_exact_dict(attr, value, type_name):
    c = Cache()
    before = getattr(c, attr)
    with pytest.raises(TypeError) as e:
        setattr(c, attr, value)
    assert str(e.value) == f"Expected dict, got {type_name}"
    assert getattr(c, attr) is before


@pytest.mark.parametrize("attr", ["cache", "cache_default"])
def test_attribute_accepts_none_and_delete_stores_none(attr):
    c = Cache()
    setattr(c, attr, None)
    assert getattr(c, attr) is None
    setattr(c, attr, {})
    delattr(c, attr)
    assert getattr(c, attr) is None


def test_plain_instances_have_no_instance_dict():
    c = Cache()
    with pytest.raises(AttributeError):
        c.other = 1
    assert not hasattr(c, "__dict__")


def test_subclass_instances_get_an_instance_dict():
    class Sub(Cache):
        pass

    s = Sub()
    s.other = 1
    assert s.__dict__ == {"other": 1}
    assert list(s.cache) == MEMBERS


def test_class_identity():
    assert Cache.__name__ == "Cache"
    assert Cache.__module__ == "quba_ui.fast.qubacache.qubacache"
    assert repr(Cache) == "<class 'quba_ui.fast.qubacache.qubacache.Cache'>"


def test_instances_are_tracked_and_traverse_default_then_live():
    c = Cache()
    assert gc.is_tracked(c)
    assert gc.get_referents(c) == [c.cache_default, c.cache]


class Flag:
    def __init__(self, log):
        self.log = log

    def __del__(self):
        self.log.append("freed")


def test_cycle_through_the_store_is_collected():
    log = []
    c = Cache()
    c.set("self", c)
    c.set("flag", Flag(log))
    del c
    gc.collect()
    assert log == ["freed"]


def test_subclass_finaliser_runs_once():
    log = []

    class Sub(Cache):
        def __del__(self):
            log.append(self.get(MEMBERS[0]))

    s = Sub()
    s.set(MEMBERS[0], "v")
    del s
    gc.collect()
    assert log == ["v"]
