"""The native method table of Cache, called the way a sibling native module
calls it: the table address from the class's `__pyx_vtable__` capsule, each
slot through a function pointer. ctypes' PYFUNCTYPE raises the exception a
slot leaves pending, which is how a void slot reports failure."""
import ctypes

import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

from support import method_table

Cache = qc.Cache
A, B = list(CacheType)[:2]
O = ctypes.py_object

SLOTS = [
    ("c_clear", None, [O]),
    ("c_clear_selected", None, [O, O, O]),
    ("c_get", O, [O, O]),
    ("c_set", None, [O, O, O]),
    ("c_get_or_set_val", O, [O, O, O]),
    ("c_get_or_exec", O, [O, O, O]),
    ("new", O, []),
]


class Table:
    def __init__(self):
        self.address = method_table(Cache)
        pointers = (ctypes.c_void_p * len(SLOTS)).from_address(self.address)
        for i, (name, restype, argtypes) in enumerate(SLOTS):
            setattr(self, name, ctypes.PYFUNCTYPE(restype, *argtypes)(pointers[i]))


T = Table()


def pending_after(call):
    """The exception a void slot left pending, or None."""
    try:
        call()
    except Exception as e:  # noqa: BLE001 - any pending exception is the answer
        return e
    return None


def test_record_layout_and_table_pointer():
    assert Cache.__basicsize__ == 40
    c = Cache()
    assert ctypes.c_void_p.from_address(id(c) + 16).value == T.address
    assert ctypes.c_void_p.from_address(id(Cache.__new__(Cache)) + 16).value == T.address


def test_new_builds_the_default_store():
    c = T.new()
    assert type(c) is Cache
    assert list(c.cache) == list(CacheType) and c.cache is not c.cache_default
    assert T.new() is not c


def test_new_without_cache_type(monkeypatch):
    monkeypatch.delattr(qc, "CacheType")
    with pytest.raises(NameError, match="name 'CacheType' is not defined"):
        T.new()


def test_get_and_set_match_the_methods():
    c = Cache()
    assert T.c_set(c, A, "v") is None
    assert T.c_get(c, A) == "v" == c.get(A)
    T.c_set(c, None, 1)  # no None checks: None is an ordinary key
    assert T.c_get(c, None) == 1


@pytest.mark.parametrize("key", ["x", None, (1, 2)])
def test_get_missing_key(key):
    with pytest.raises(KeyError) as e:
        T.c_get(Cache(), key)
    assert e.value.args == (key,)


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda c: T.c_get(c, A), id="c_get"),
        pytest.param(lambda c: T.c_set(c, A, 1), id="c_set"),
        pytest.param(lambda c: T.c_get_or_set_val(c, A, 1), id="c_get_or_set_val"),
        pytest.param(lambda c: T.c_get_or_exec(c, A, lambda: 1), id="c_get_or_exec"),
        pytest.param(lambda c: T.c_clear_selected(c, [], []), id="c_clear_selected"),
    ],
)
def test_store_none(call):
    c = Cache()
    c.cache = None
    e = pending_after(lambda: call(c))
    assert type(e) is TypeError and str(e) == "'NoneType' object is not subscriptable"


def test_memoising_slots():
    c = Cache()
    assert T.c_get_or_set_val(c, A, 0) == 0
    assert T.c_get_or_set_val(c, A, 9) == 0
    calls = []
    assert T.c_get_or_exec(c, B, lambda: calls.append(1) or False) is False
    assert T.c_get_or_exec(c, B, lambda: calls.append(1) or True) is False
    assert calls == [1]


@pytest.mark.parametrize("func, type_name", [(5, "int"), (None, "NoneType")])
def test_get_or_exec_with_a_non_callable(func, type_name):
    c = Cache()
    with pytest.raises(TypeError, match=f"'{type_name}' object is not callable"):
        T.c_get_or_exec(c, A, func)
    c.set(A, "filled")
    assert T.c_get_or_exec(c, A, func) == "filled"


def test_slots_ignore_python_overrides():
    class Sub(Cache):
        def get(self, type):
            return "override"

        def clear(self):
            raise AssertionError("not called")

    s = Sub()
    s.set(A, "real")
    assert T.c_get(s, A) == "real"
    T.c_clear(s)
    assert s.cache[A] is None


def test_c_clear():
    c = Cache()
    c.set(A, 1)
    assert pending_after(lambda: T.c_clear(c)) is None
    assert c.get(A) is None
    c.cache_default = None
    e = pending_after(lambda: T.c_clear(c))
    assert type(e) is AttributeError and str(e) == "'NoneType' object has no attribute 'copy'"


@pytest.mark.parametrize(
    "blacklist, whitelist, expected",
    [
        ([], [A, B], {A, B}),
        ((A,), (A, B), {B}),  # any container: no type checks
        ({B}, frozenset([A, B]), {A}),
        ([], [], set()),  # no defaults either: an empty whitelist resets nothing
    ],
)
def test_c_clear_selected(blacklist, whitelist, expected):
    c = Cache()
    for m in CacheType:
        c.set(m, 1)
    assert pending_after(lambda: T.c_clear_selected(c, blacklist, whitelist)) is None
    assert {k for k, v in c.cache.items() if v is None} == expected


def test_c_clear_selected_with_a_non_container():
    c = Cache()
    e = pending_after(lambda: T.c_clear_selected(c, 5, []))
    # the interpreter's own containment message (its wording changed in 3.14)
    with pytest.raises(TypeError) as own:
        A in 5  # noqa: B015
    assert type(e) is TypeError and str(e) == str(own.value)
    c.cache = {}
    assert pending_after(lambda: T.c_clear_selected(c, 5, 5)) is None  # no key, no test


def test_failing_slot_adds_its_traceback_entry():
    import traceback

    with pytest.raises(KeyError) as e:
        T.c_get(Cache(), "nope")
    names = [f.name for f in traceback.extract_tb(e.value.__traceback__)]
    assert "quba_ui.fast.qubacache.qubacache.Cache.c_get" in names
