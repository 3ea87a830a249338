"""Hostile arguments against the sibling stand-ins QbVector2, QbRect and
QbShader: constructors, fields, methods, pickling, comparison."""
from fuzz import harness


def test_sibling_classes_survive_hostile_arguments():
    harness.check_group("--group", "siblings")
