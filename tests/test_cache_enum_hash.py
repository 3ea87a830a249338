"""Enum member keys are hashed by their name without running Enum.__hash__;
results must equal those of the plain dict, and a class whose hash behaviour
differs or changes keeps its own semantics."""
import enum
import gc

import pytest

from quba_ui.fast.qubacache import qubacache
from quba_ui.fast.qubacache.qubacache import Cache
from support import python_runs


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


# The shortcut remembers the key class it checked by its version tag; each
# change that can alter the hash must send the next lookup back to __hash__.
def counting_hash(seen):
    def __hash__(self):
        seen.append(self)
        return hash(self._name_)
    return __hash__


@pytest.fixture
def keyed(monkeypatch):
    class Base(enum.Enum):
        pass

    class Keyed(Base):
        X = 1
        Y = 2

    monkeypatch.setattr(qubacache, "CacheType", Keyed)
    c = Cache()
    c.get(Keyed.X)
    assert python_runs(enum.Enum.__hash__, lambda: c.get(Keyed.X)) == 0  # the shortcut is in use
    return c, Base, Keyed


@pytest.mark.parametrize("owner", ["class", "base", "Enum"])
def test_hash_replaced_on_the_class_or_a_base_is_called(keyed, monkeypatch, owner):
    c, Base, Keyed = keyed
    seen = []
    target = {"class": Keyed, "base": Base, "Enum": enum.Enum}[owner]
    monkeypatch.setattr(target, "__hash__", counting_hash(seen))
    c.get(Keyed.X)
    c.get_or_set_val(Keyed.Y, 3)
    assert seen == [Keyed.X, Keyed.Y]
    assert c.cache == {Keyed.X: None, Keyed.Y: 3}


@pytest.mark.parametrize("owner", ["class", "base"])
def test_other_class_attributes_keep_the_shortcut(keyed, owner):
    c, Base, Keyed = keyed
    setattr(Keyed if owner == "class" else Base, "unrelated", 1)
    assert python_runs(enum.Enum.__hash__, lambda: c.get(Keyed.X)) == 0
    c.set(Keyed.Y, "y")
    assert c.cache == {Keyed.X: None, Keyed.Y: "y"}


def test_replaced_eq_is_honoured(keyed):
    c, Base, Keyed = keyed
    c.cache = {"X": 5}  # hash("X") == hash(Keyed.X)
    with pytest.raises(KeyError):
        c.get(Keyed.X)
    Keyed.__eq__ = lambda self, other: other == self._name_
    assert c.get(Keyed.X) == 5


def test_a_new_class_where_a_checked_one_was(cache):
    # a freed class's address may be reused; the new class has its own tag
    for _ in range(100):
        Old = type("Old", (), {"__hash__": enum.Enum.__hash__})
        key = Old()
        key._name_ = "a"
        cache.cache = {}
        cache.set(key, 1)
        address = id(Old)
        cache.cache = {}
        del key, Old
        gc.collect()
        seen = []
        New = type("New", (), {"__hash__": lambda self: seen.append(self) or 7})
        if id(New) == address:
            key = New()
            cache.set(key, 2)
            assert seen == [key]
            assert cache.cache == {key: 2}
            return
        del New
        gc.collect()
    pytest.skip("no class was made at a freed class's address")


# What Enum.__hash__ reads beyond the class: its own code, and the name
# `hash` in its module and in the builtins. A change to any of them must send
# keys back to the ordinary hash, so the store agrees with a plain dict.
def rebind_code(monkeypatch):
    def other(self):
        return 12345
    monkeypatch.setattr(enum.Enum.__hash__, "__code__", other.__code__)


def shadow_in_module(monkeypatch):
    monkeypatch.setitem(vars(enum), "hash", lambda obj: 12345)


def replace_builtin(monkeypatch):
    import builtins
    real = builtins.hash
    monkeypatch.setattr(builtins, "hash", lambda obj: 12345 if isinstance(obj, str) else real(obj))


@pytest.mark.parametrize("change", [rebind_code, shadow_in_module, replace_builtin],
                         ids=["code", "module name", "builtin"])
def test_what_enum_hash_reads_is_watched(keyed, monkeypatch, change):
    c, Base, Keyed = keyed
    c.set(Keyed.Y, "y")
    plain = dict(c.cache)

    def outcome(read):
        try:
            return read()
        except KeyError:
            return KeyError

    with monkeypatch.context() as m:
        change(m)
        assert hash(Keyed.X) == 12345
        # the stored keys keep their old hashes: a store adds the same member
        # a second time, and what a read finds follows the dict's own probing
        plain[Keyed.X] = 1
        c.set(Keyed.X, 1)
        # (whether X is stored twice depends on the string hash seed: an
        # identical key found on the probe path matches whatever its hash)
        assert list(c.cache.items()) == list(plain.items())
        assert outcome(lambda: c.get(Keyed.Y)) == outcome(lambda: plain[Keyed.Y])
    assert python_runs(enum.Enum.__hash__, lambda: c.get(Keyed.Y)) == 0  # back to the shortcut
    assert c.get(Keyed.Y) == "y"
