"""Puts the built package tree on sys.path (QUBA_BUILD, default build/release)
and marks the aarch64 smoke subset."""
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("QUBA_BUILD", ROOT / "build" / "release")).resolve()
PKG = BUILD / "pkg"
# Under emulation (tools/env.sh sets QUBA_EMULATED) everything runs tens of
# times slower: the time limits that stop a hang grow by this, as the per-test
# limit does (tools/test.sh).
TIME_SCALE = 24 if os.environ.get("QUBA_EMULATED") else 1
sys.path.insert(0, str(PKG))
sys.path.insert(0, str(ROOT / "tests"))

import pytest  # noqa: E402



def pytest_configure(config):
    # without this, a checkout that was never built fails on its first import
    if not (PKG / "quba_ui" / "fast").is_dir():
        raise pytest.UsageError(
            f"no built package tree at {PKG}: run tools/test.sh, which builds the modules and then runs pytest "
            "(arguments after it go to pytest), or build with tools/build.sh and set QUBA_BUILD to that build "
            "directory")


# The shared helpers assert too; give their failures the same detail as a test's.
pytest.register_assert_rewrite("support", "bridge_support", "pixel_support", "rtex_support")


@pytest.fixture(scope="session")
def raylib_window():
    """One real raylib window per test process (raylib allows one), on the
    virtual display the test command provides; closed at the end."""
    import pyray

    pyray.set_trace_log_level(pyray.TraceLogLevel.LOG_WARNING)
    pyray.init_window(320, 240, "quba_ui tests")
    if not pyray.is_window_ready():
        pytest.skip("raylib could not open a window (no display?)")
    yield pyray
    # The sanitizer run keeps the window to process exit: closing it unloads
    # the GL driver, whose process-long allocations LeakSanitizer would then
    # report from a module it can no longer name (so no suppression matches).
    if not os.environ.get("QUBA_KEEP_WINDOW"):
        pyray.close_window()


def pytest_terminal_summary(terminalreporter):
    """Prints what tests recorded with record_property("note", text): facts
    worth reading even when they pass (also from xdist workers)."""
    notes = [value for reports in terminalreporter.stats.values() for report in reports
             if getattr(report, "when", None) == "call"
             for name, value in getattr(report, "user_properties", ()) if name == "note"]
    if notes:
        terminalreporter.section("notes")
        for note in notes:
            terminalreporter.write_line(note)


# The subset run under aarch64 emulation (QUBA_ARCH=aarch64 tools/test.sh -m
# aarch64_smoke), whole files: what an architecture can change. The full suite
# there takes hours.
AARCH64_SMOKE = {
    # the number rules, where x86's conversions and aarch64's differ
    "test_colour_rule.py", "test_bridge_convert.py", "test_runtime_conversions.py",
    # record layouts: the binding's cffi records, raylib's, the native tables and method tables
    "test_bridge_binding_records.py", "test_null_binding_records.py", "test_rlrec.py", "test_bridge_capi.py",
    "test_cache_native_slots.py",
    # every module starts and works
    "test_module_start.py", "test_bridge_start.py", "test_bridge_drawing.py", "test_bridge_modes.py",
    "test_rtex_start.py", "test_rtex_lifecycle.py", "test_rtex_blit.py", "test_cache_module_start.py",
    "test_cache_construction.py", "test_cache_access.py", "test_siblings.py", "test_pickle.py",
    # real raylib's pixels
    "test_real_raylib.py", "test_rtex_real_raylib.py", "test_pixels_blend.py", "test_pixels_clear.py",
    "test_pixels_copy.py", "test_pixels_flip.py", "test_pixels_placement.py", "test_pixels_readback.py",
    "test_pixels_shader.py", "test_pixels_tint.py",
}


def pytest_collection_modifyitems(items):
    for item in items:
        if item.path.name in AARCH64_SMOKE:
            item.add_marker(pytest.mark.aarch64_smoke)
