"""Pytest fixtures for in-process fuzz and leak tests."""
import gc

import pytest

from . import runner
from .pool import ENV


@pytest.fixture(scope="module")
def fuzz_env():
    """The recording raylib, a quiet recording binding and a logging display,
    for the tests of one module; the binding and display are put back after,
    and what was made with them is collected before."""
    import quba_ui.core.modules as modules
    import quba_ui.core.state as state
    old_rl, old_display = modules.rl, state.quba_state.window.display
    runner.setup()
    runner.use_quiet_binding()
    state.quba_state.window.display = runner.FakeDisplay()
    ENV.bridge.init_raylib_pointers(runner.ADDRS)
    yield ENV
    runner.restore_globals()
    gc.collect()
    modules.rl, state.quba_state.window.display = old_rl, old_display
    runner._pristine[:] = [(ns, k, old_rl if (ns is vars(modules) and k == "rl") else v)
                           for ns, k, v in runner._pristine]
