"""Hostile arguments, of the types the interface gives each parameter, through
the render texture's method-table slots and the bridge's native table, as a
native caller makes them: only a return or an exception, and no draw or clear
from a call that raised."""
import pytest

from fuzz import harness, surface


@pytest.mark.slow
@pytest.mark.parametrize("names", harness.batches(surface.native_targets()))
def test_native_entries_survive_hostile_arguments(names):
    harness.check_targets(names)


def test_every_slot_and_table_entry_is_fuzzed():
    from quba_ui.fast.raylib import quba_raylib as q
    names = {t.name for t in surface.native_targets()}
    assert {int(n.split()[2]) for n in names if n.startswith("QbRenderTexture slot ")} == set(range(14))
    by_value = {"set_qbshader_value_vec4_v", "set_qbshader_value_float_v"}  # a std::vector by value
    assert {n.split()[2] for n in names if n.startswith("bridge entry ")} == set(q.__pyx_capi__) - by_value
