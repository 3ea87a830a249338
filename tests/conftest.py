"""Puts the built package tree on sys.path (QUBA_BUILD, default build/release)."""
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("QUBA_BUILD", ROOT / "build" / "release")).resolve()
PKG = BUILD / "pkg"
sys.path.insert(0, str(PKG))
sys.path.insert(0, str(ROOT / "tests"))

import pytest  # noqa: E402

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
