"""Each Python-visible callable of Cache and of QbRenderTexture, and the
bridge's functions through the conversions that allocate, with one of their first allocations failing
(_testcapi.set_nomemory), then called again normally: no crash, no error
return without an exception (SystemError), and the objects still work.
A sample of the points tools/faultsweep.sh runs in full. Each call starts in
a fresh interpreter, so that first-use work (keyword names interned on the
first keyword call, the reduce's attribute name) is among what fails."""
import pytest

import faultsweep
from support import run_python

pytestmark = pytest.mark.slow

SWEEPS = faultsweep.CACHE_CALLS + faultsweep.BRIDGE_SWEEPS + faultsweep.RTEX_SWEEPS


@pytest.mark.parametrize("sweep", SWEEPS, ids=[s.name for s in SWEEPS])
def test_allocation_failure_then_the_call_works(sweep):
    out = run_python(f"""
        import faultsweep
        sweep = next(s for s in faultsweep.SWEEPS if s.name == {sweep.name!r})
        for mode in ("nth", "burst"):
            for p in faultsweep.run_sweep(sweep, range(1, 25), mode):
                if p.fault:
                    print(mode, "N=%d: %s" % (p.n, p.fault))
                    print(p.detail)
    """).stdout
    assert out == ""
