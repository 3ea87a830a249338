"""The memoising reads get_or_set_val and get_or_exec."""
import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

Cache = qc.Cache
M = list(CacheType)[0]
FILLS = [0, False, "", 5, [], ()]


@pytest.fixture
def c():
    return Cache()


class Counter:
    def __init__(self, result):
        self.result = result
        self.calls = 0

    def __call__(self):
        self.calls += 1
        return self.result


def test_get_or_set_val_fills_once(c):
    assert c.get_or_set_val(M, 5) == 5
    assert c.get(M) == 5
    assert c.get_or_set_val(M, 7) == 5


@pytest.mark.parametrize("fill", FILLS, ids=repr)
def test_get_or_set_val_stores_false_values(c, fill):
    assert c.get_or_set_val(M, fill) is fill
    assert c.get_or_set_val(M, "later") is fill


def test_get_or_set_val_none_leaves_the_entry_empty(c):
    assert c.get_or_set_val(M, None) is None
    assert M in c.cache and c.get(M) is None
    assert c.get_or_set_val(M, 3) == 3


@pytest.mark.parametrize("fill", FILLS, ids=repr)
def test_get_or_exec_calls_func_once_for_any_value_but_none(c, fill):
    f = Counter(fill)
    for _ in range(3):
        assert c.get_or_exec(M, f) is fill
    assert f.calls == 1


def test_get_or_exec_calls_func_every_time_while_it_returns_none(c):
    f = Counter(None)
    for _ in range(3):
        assert c.get_or_exec(M, f) is None
    assert f.calls == 3


def test_filled_entry_is_returned_without_calling(c):
    c.set(M, "v")
    assert c.get_or_exec(M, 5) == "v"  # not callable, never called


def test_func_error_stores_nothing(c):
    def boom():
        raise ValueError("no value")

    with pytest.raises(ValueError, match="no value"):
        c.get_or_exec(M, boom)
    assert c.get(M) is None


def test_not_callable_func_on_empty_entry(c):
    with pytest.raises(TypeError, match="'int' object is not callable"):
        c.get_or_exec(M, 5)
    assert c.get(M) is None


@pytest.mark.parametrize("method", ["get_or_set_val", "get_or_exec"])
@pytest.mark.parametrize("key", ["x", (1, 2)])
def test_missing_key_adds_nothing(c, method, key):
    f = Counter(1)
    with pytest.raises(KeyError) as e:
        getattr(c, method)(key, f)
    assert e.value.args == (key,)
    assert key not in c.cache and f.calls == 0


def test_get_or_set_val_accepts_none_key_and_value(c):
    c.set(None, None)
    assert c.get_or_set_val(None, 1) == 1
    assert c.cache[None] == 1


@pytest.mark.parametrize(
    "args, message",
    [
        ((None, len), "Argument 'type' must not be None"),
        ((M, None), "Argument 'func' must not be None"),
        ((None, None), "Argument 'type' must not be None"),
    ],
)
def test_get_or_exec_refuses_none(c, args, message):
    with pytest.raises(TypeError) as e:
        c.get_or_exec(*args)
    assert str(e.value) == message


def test_keyword_forms(c):
    assert c.get_or_exec(type=M, func=lambda: 1) == 1
    assert c.get_or_set_val(value=2, type=list(CacheType)[1]) == 2


def test_func_that_replaces_the_store_directs_the_fill_into_it(c):
    old = c.cache
    new = {}

    def fill():
        c.cache = new
        return "filled"

    assert c.get_or_exec(M, fill) == "filled"
    assert new == {M: "filled"}
    assert old[M] is None


def test_func_that_empties_the_store_attribute(c):
    def fill():
        c.cache = None
        return "lost"

    with pytest.raises(TypeError) as e:
        c.get_or_exec(M, fill)
    assert str(e.value) == "'NoneType' object is not subscriptable"


def test_func_using_the_same_cache_loses_to_the_later_store(c):
    def fill():
        c.set(M, "inner")
        return "outer"

    assert c.get_or_exec(M, fill) == "outer"
    assert c.get(M) == "outer"


class Twin:
    """Hashes like its sibling; comparing against it may rebind the store."""

    def __init__(self, name, on_compare=None):
        self.name = name
        self.on_compare = on_compare

    def __hash__(self):
        return 1

    def __eq__(self, other):
        if self.on_compare:
            self.on_compare()
        return self is other


def test_final_read_comes_from_the_store_as_it_is_after_the_fill(c):
    # Storing the fill compares the key with its colliding sibling, which
    # rebinds the store: the value is then read from the new, empty store.
    armed = []
    first = Twin("first", lambda: armed and setattr(c, "cache", {}))
    key = Twin("key")
    c.set(first, 1)
    c.set(key, None)

    def fill():
        armed.append(True)
        return "v"

    with pytest.raises(KeyError) as e:
        c.get_or_exec(key, fill)
    assert e.value.args == (key,)
