"""Hostile arguments against the sibling stand-ins QbVector2, QbRect and
QbShader: constructors, fields, methods, pickling, comparison."""
import pytest

from fuzz import harness, surface


@pytest.mark.slow
@pytest.mark.parametrize("names", harness.batches(surface.sibling_targets()))
def test_sibling_members_survive_hostile_arguments(names):
    harness.check_targets(names)


def test_every_sibling_member_is_fuzzed():
    from quba_ui.fast.qbrect.qbrect import QbRect
    from quba_ui.fast.qbshader.qbshader import QbShader
    from quba_ui.fast.qbvector2.qbvector2 import QbVector2
    # comparison is fuzzed as an operation, __new__ as a function of the class
    left = {"__doc__", "__pyx_vtable__", "__hash__", "__new__", "__eq__", "__ne__", "__lt__", "__le__", "__gt__",
            "__ge__"}
    targets = surface.sibling_targets()
    for cls in (QbVector2, QbRect, QbShader):
        fuzzed = {t.attr for t in targets if t.attr and t.name.startswith(cls.__name__)}
        assert set(vars(cls)) - left <= fuzzed, cls.__name__
