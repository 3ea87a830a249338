"""The leak checker itself: what it must flag and what it must let pass."""
import ctypes
import sys

import pytest

import leakcheck

kept = []


def keep_a_list():
    kept.append([])


def keep_a_str():
    kept.append(str(len(kept)) * 3)


LEAKED = object()
leaked_refs = [0]


def leak_a_reference():
    ctypes.pythonapi.Py_IncRef(ctypes.py_object(LEAKED))
    leaked_refs[0] += 1
    return LEAKED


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
    if what == "more allocated blocks" and not (sys.getallocatedblocks() or leakcheck.malloc_in_use()):
        # PYTHONMALLOC=malloc under the sanitizer's allocator: neither the
        # interpreter's block count nor glibc's counters see small objects
        pytest.skip("no count of small allocations here (the sanitizer run)")
    try:
        rep = leakcheck.check(op, warmup=5)
    finally:
        kept.clear()
        for _ in range(leaked_refs[0]):  # give the references back
            ctypes.pythonapi.Py_DecRef(ctypes.py_object(LEAKED))
        leaked_refs[0] = 0
    assert any(what in leak for leak in rep.leaks), str(rep)


@pytest.mark.parametrize("op", [lambda: None, lambda: [1, 2, 3], fill_once])
def test_no_growth_or_a_cache_that_settles_is_not(op):
    rep = leakcheck.check(op, warmup=5)
    assert rep.leaks == [], str(rep)
