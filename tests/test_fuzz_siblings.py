"""Hostile arguments against the sibling stand-ins QbVector2, QbRect and
QbShader: constructors, fields, methods, pickling, comparison."""
import pytest

from fuzz import harness, surface


@pytest.mark.slow
@pytest.mark.parametrize("names", harness.batches(surface.sibling_targets()))
def test_sibling_members_survive_hostile_arguments(names):
    harness.check_targets(names)
