"""Repeated calls neither leak nor steal references of what they are given."""
import copy
import pickle
import sys

import pytest

from quba_ui.core.enums import CacheType
from quba_ui.fast.qubacache import qubacache as qc

Cache = qc.Cache
M = list(CacheType)[0]
ROUNDS = 300


class Key:
    """Hashable by identity; a fresh, non-immortal object per test."""


def swallow(call):
    try:
        call()
    except (KeyError, TypeError, AttributeError):
        pass


OPS = {
    "get hit": lambda c, k, v, f: c.get(k),
    "get miss": lambda c, k, v, f: swallow(lambda: c.get(Key())),
    "get unhashable": lambda c, k, v, f: swallow(lambda: c.get([k])),
    "set same": lambda c, k, v, f: c.set(k, v),
    "get_or_set_val hit": lambda c, k, v, f: c.get_or_set_val(k, v),
    "get_or_set_val fill": lambda c, k, v, f: (c.set(k, None), c.get_or_set_val(k, v)),
    "get_or_exec hit": lambda c, k, v, f: c.get_or_exec(k, f),
    "get_or_exec fill": lambda c, k, v, f: (c.set(k, None), c.get_or_exec(k, f)),
    "get_or_exec none": lambda c, k, v, f: (c.set(k, None), c.get_or_exec(k, lambda: None)),
    "subscription": lambda c, k, v, f: c[M],
    "subscription refused": lambda c, k, v, f: swallow(lambda: c[k]),
    "member name": lambda c, k, v, f: getattr(c, M.name),
    "member name missing": lambda c, k, v, f: hasattr(c, "nope"),
    "clear_selected": lambda c, k, v, f: c.clear_selected([k], [M, k]),
    "clear_selected refused": lambda c, k, v, f: swallow(lambda: c.clear_selected((k,))),
    "copy": lambda c, k, v, f: c.copy(),
    "deepcopy": lambda c, k, v, f: copy.deepcopy(c),
    "reduce": lambda c, k, v, f: c.__reduce__(),
    "copy.copy": lambda c, k, v, f: copy.copy(c),
    "setstate": lambda c, k, v, f: c.__setstate__((c.cache, c.cache_default)),
    "unpickle": lambda c, k, v, f: qc.__pyx_unpickle_Cache(Cache, 72908734, (c.cache, c.cache_default)),
    "pickle": lambda c, k, v, f: pickle.dumps(c),
}


@pytest.mark.parametrize("op", OPS.values(), ids=OPS.keys())
def test_reference_counts_are_stable(op):
    k, v = Key(), ["value"]
    f = lambda: v  # noqa: E731
    c = Cache()
    c.set(k, v)
    watched = [k, v, f, c, c.cache, c.cache_default, M, CacheType, Cache]
    for _ in range(5):
        op(c, k, v, f)  # warm caches and specialisations
    before = [sys.getrefcount(o) for o in watched]
    for _ in range(ROUNDS):
        op(c, k, v, f)
    after = [sys.getrefcount(o) for o in watched]
    assert after == before


def test_native_slots_reference_counts():
    from test_cache_native_slots import T

    k, v = Key(), ["value"]
    f = lambda: v  # noqa: E731
    c = Cache()
    c.set(k, v)
    watched = [k, v, f, c, c.cache, M]

    def ops():
        T.c_get(c, k)
        T.c_set(c, k, v)
        T.c_get_or_set_val(c, k, v)
        T.c_get_or_exec(c, k, f)
        T.c_clear_selected(c, [k], [M])
        swallow(lambda: T.c_get(c, Key()))
        T.new()

    ops()
    before = [sys.getrefcount(o) for o in watched]
    for _ in range(ROUNDS):
        ops()
    assert [sys.getrefcount(o) for o in watched] == before
