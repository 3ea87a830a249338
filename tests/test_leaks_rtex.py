"""No reference or memory leak on any path of QbRenderTexture's members, and
none across the life of render textures (load, copy, kill, drop) when every
call gets fresh objects."""
import copy
import pickle

import pytest

import leakcheck
from fuzz import paths, surface
from fuzz.fixtures import fuzz_env  # noqa: F401

pytestmark = pytest.mark.slow


@pytest.mark.parametrize("target", surface.rtex_targets(), ids=lambda t: t.name)
def test_no_path_leaks(fuzz_env, target):  # noqa: F811
    assert paths.leaking_paths(target) == []


class Tex:
    width, height = 8, 4


class IntIdTarget:
    """A binding render texture as raylib's binding gives it: an int id."""

    def __init__(self):
        self.id, self.texture, self.depth = 5, Tex(), Tex()


class OtherIdTarget:
    """A render texture object whose id is not an exact int."""

    def __init__(self, id_):
        self.id, self.texture, self.depth = id_, Tex(), Tex()


def _life(make_target, end):
    def op():
        from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
        rt = QbRenderTexture.from_rl_render_texture(make_target())
        if end == "kill":
            rt.kill()
    return op


LIVES = [
    ("int id, kill", _life(IntIdTarget, "kill")),
    ("int id, drop", _life(IntIdTarget, "drop")),
    ("no id, kill", _life(lambda: OtherIdTarget(None), "kill")),
    ("no id, drop", _life(lambda: OtherIdTarget(None), "drop")),
    ("id past 64 bits, kill", _life(lambda: OtherIdTarget(2**70), "kill")),
    ("str id, drop", _life(lambda: OtherIdTarget("x"), "drop")),
]


@pytest.mark.parametrize("op", [x[1] for x in LIVES], ids=[x[0] for x in LIVES])
def test_wrapped_targets_are_released_after_their_life(fuzz_env, op):  # noqa: F811
    leakcheck.assert_no_leak(op)


def _copies(how):
    def op():
        from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
        from quba_ui.fast.qbvector2.qbvector2 import QbVector2
        rt = QbRenderTexture(QbVector2(4, 4))
        twin = {"copy": lambda: rt.copy(), "copy.copy": lambda: copy.copy(rt),
                "deepcopy": lambda: copy.deepcopy(rt),
                "pickle": lambda: pickle.loads(pickle.dumps(rt))}[how]()
        if how != "copy":
            rt.kill()
        del twin
    return op


@pytest.mark.parametrize("how", ["copy", "copy.copy", "deepcopy", "pickle"])
def test_copies_and_their_originals_are_released(fuzz_env, how):  # noqa: F811
    import rlrec
    # obj.copy() draws: the recorder's log would grow by itself. On 3.14 a
    # pickle round trip fills the interpreter's own caches for a few hundred
    # calls (a few hundred blocks, then flat): warm up past them.
    leakcheck.assert_no_leak(_copies(how), after_each=rlrec.clear_log, warmup=400)
