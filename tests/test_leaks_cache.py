"""No reference or memory leak on any path of Cache's members."""
import pytest

import leakcheck
from fuzz import paths, surface
from fuzz.fixtures import fuzz_env  # noqa: F401

pytestmark = pytest.mark.slow


@pytest.mark.parametrize("target", surface.cache_targets(), ids=lambda t: t.name)
def test_no_path_leaks(fuzz_env, target):  # noqa: F811
    assert paths.leaking_paths(target) == []


def test_stored_values_keep_their_reference_counts(fuzz_env):  # noqa: F811
    from quba_ui.fast.qubacache.qubacache import Cache
    from quba_ui.core.enums import CacheType
    c, m, value = Cache(), next(iter(CacheType)), ["stored"]
    c.set(m, value)
    for op in (lambda: c.get(m), lambda: c.get_or_set_val(m, 1), lambda: c.get_or_exec(m, len),
               lambda: c[m], lambda: getattr(c, m.name), lambda: c.copy(), lambda: c.__reduce__()):
        leakcheck.assert_no_leak(op, track=[c, value])
