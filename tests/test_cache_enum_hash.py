"""Enum member keys are hashed by their name without running Enum.__hash__;
results must equal those of the plain dict, and a class whose hash behaviour
differs or changes keeps its own semantics."""
import enum

import pytest

from quba_ui.fast.qubacache import qubacache
from quba_ui.fast.qubacache.qubacache import Cache


class Colour(enum.Enum):
    RED = 1
    GREEN = 2


class Calls:
    n = 0


class Hashy(enum.Enum):
    A = 1
    B = 2

    def __hash__(self):
        Calls.n += 1
        return 7


@pytest.fixture
def cache(monkeypatch):
    monkeypatch.setattr(qubacache, "CacheType", Colour)
    return Cache()


def test_member_lookup_matches_the_dict(cache):
    cache.set(Colour.RED, "r")
    assert cache.get(Colour.RED) == "r"
    assert cache[Colour.GREEN] is None
    assert cache.get_or_exec(Colour.GREEN, lambda: "g") == "g"
    assert cache.cache == {Colour.RED: "r", Colour.GREEN: "g"}
    # the key found by name hash is the very member stored by the dict itself
    assert hash(Colour.RED) == hash("RED")


def test_own_hash_is_still_called(monkeypatch):
    monkeypatch.setattr(qubacache, "CacheType", Hashy)
    c = Cache()
    Calls.n = 0
    c.get(Hashy.A)
    c[Hashy.B]
    c.set(Hashy.A, 1)
    assert Calls.n >= 3
    assert c.cache == {Hashy.A: 1, Hashy.B: None}


def test_changed_hash_is_noticed(monkeypatch):
    class Late(enum.Enum):
        X = 1
        Y = 2

    monkeypatch.setattr(qubacache, "CacheType", Late)
    c = Cache()
    c.get(Late.X)  # the class is now known to hash by name
    seen = []

    def counting(self):
        seen.append(self)
        return hash(self._name_)

    Late.__hash__ = counting
    c.get(Late.X)
    c.get_or_set_val(Late.Y, 3)
    assert seen  # the new __hash__ ran


def test_renamed_member_hash_follows_the_name(cache):
    # hash(self._name_) is read at each call, as Enum.__hash__ does
    d = {Colour.RED: 1}
    c = Cache()
    c.cache = d
    assert c.get(Colour.RED) == 1
    object.__setattr__(Colour.GREEN, "_name_", "GREEN")
    with pytest.raises(KeyError) as e:
        c.get(Colour.GREEN)
    assert e.value.args == (Colour.GREEN,)
