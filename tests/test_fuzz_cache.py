"""Hostile arguments against every member of Cache and its unpickle function,
including keys, callables and list items that replace the cache's dicts or
rebind CacheType while they are being used."""
from fuzz import harness, surface


def test_cache_survives_hostile_arguments():
    harness.check_group("--group", "cache")


def test_every_cache_member_is_fuzzed():
    from quba_ui.fast.qubacache import qubacache
    members = set(vars(qubacache.Cache)) - {"__doc__", "__pyx_vtable__", "__new__"}
    fuzzed = {t.attr for t in surface.cache_targets() if t.attr}
    assert members <= fuzzed
    assert "__pyx_unpickle_Cache" in {t.name for t in surface.cache_targets()}
