"""Hostile arguments against every member of QbRenderTexture and its unpickle
function, on the recording raylib and binding: only a return or an exception,
and no draw or clear from a call that raised (copy excepted: it clears and
draws before steps that can still fail)."""
import pytest

from fuzz import harness, surface


@pytest.mark.slow
@pytest.mark.parametrize("names", harness.batches(surface.rtex_targets()))
def test_render_texture_members_survive_hostile_arguments(names):
    harness.check_targets(names)


def test_every_render_texture_member_is_fuzzed():
    from quba_ui.fast.qbrendertex import qb_render_tex as rtex
    members = set(vars(rtex.QbRenderTexture)) - {"__doc__", "__pyx_vtable__", "__new__", "__init__"}
    fuzzed = {t.attr for t in surface.rtex_targets() if t.attr}
    assert members <= fuzzed
    assert "__pyx_unpickle_QbRenderTexture" in {t.name for t in surface.rtex_targets()}
