"""No reference or memory leak on any path of QbVector2, QbRect and QbShader."""
import pytest

from fuzz import paths, surface
from fuzz.fixtures import fuzz_env  # noqa: F401

pytestmark = pytest.mark.slow


@pytest.mark.parametrize("target", surface.sibling_targets(), ids=lambda t: t.name)
def test_no_path_leaks(fuzz_env, target):  # noqa: F811
    assert paths.leaking_paths(target) == []
