"""Hostile arguments against every member of Cache and its unpickle function,
including keys, callables and list items that replace the cache's dicts or
rebind CacheType while they are being used."""
import pytest

from fuzz import harness, surface


@pytest.mark.slow
@pytest.mark.parametrize("names", harness.batches(surface.cache_targets()))
def test_cache_members_survive_hostile_arguments(names):
    harness.check_targets(names)


def test_every_cache_member_is_fuzzed():
    from quba_ui.fast.qubacache import qubacache
    members = set(vars(qubacache.Cache)) - {"__doc__", "__pyx_vtable__", "__new__"}
    fuzzed = {t.attr for t in surface.cache_targets() if t.attr}
    assert members <= fuzzed
    assert "__pyx_unpickle_Cache" in {t.name for t in surface.cache_targets()}
