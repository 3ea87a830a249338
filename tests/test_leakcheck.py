"""The leak checker itself: what it must flag and what it must let pass."""
import ctypes

import pytest

import leakcheck

kept = []


def keep_a_list():
    kept.append([])


def keep_a_str():
    kept.append(str(len(kept)) * 3)


def leak_a_reference(obj=object()):
    ctypes.pythonapi.Py_IncRef(ctypes.py_object(obj))
    return obj


def fill_once(cache={}, counter=[0]):
    # fills a cache for its first 300 calls (two rounds), then stays flat (as the
    # interpreter's own caches do)
    counter[0] += 1
    if counter[0] <= 300:
        cache[counter[0]] = str(counter[0]) * 3


@pytest.mark.parametrize("op, what", [
    (keep_a_list, "more GC objects"),
    (keep_a_str, "more allocated blocks"),
    (leak_a_reference, "reference count of result"),
])
def test_a_leak_per_call_is_flagged(op, what):
    rep = leakcheck.check(op, warmup=5)
    kept.clear()
    assert any(what in leak for leak in rep.leaks), str(rep)


@pytest.mark.parametrize("op", [lambda: None, lambda: [1, 2, 3], fill_once])
def test_no_growth_or_a_cache_that_settles_is_not(op):
    rep = leakcheck.check(op, warmup=5)
    assert rep.leaks == [], str(rep)
