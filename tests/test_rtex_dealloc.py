"""Deallocation: the window check, what the unload may raise, a pending
exception, objects reclaimed by the cycle collector, and resurrection."""
import gc
import sys

import pytest

from support import run_python
from rtex_support import QbRenderTexture, QbVector2, READY, calls, fresh, make, rl, unload

CONTEXT = "quba_ui.fast.qbrendertex.qb_render_tex.QbRenderTexture.__dealloc__"


@pytest.fixture
def unraisable(monkeypatch):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: seen.append((u.exc_type, u.object, u.err_msg)))
    return seen


def drop_loaded():
    obj = make()
    rid = obj.render_texture.id
    fresh()
    del obj
    return rid


def test_window_not_ready_unloads_nothing(rl):
    rl.window_ready = False
    drop_loaded()
    assert calls() == [READY]


@pytest.mark.parametrize("ready", [0, "", [], None])
def test_window_check_uses_the_truth_value(rl, ready):
    rl.window_ready = ready
    drop_loaded()
    assert calls() == [READY]


@pytest.mark.parametrize("where", ["fail_unload", "fail_window_ready"])
@pytest.mark.parametrize("exc", [RuntimeError("busy"), TypeError("odd"), OSError("gone")])
def test_exceptions_are_discarded_silently(rl, capsys, unraisable, where, exc):
    setattr(rl, where, exc)
    rid = drop_loaded()
    expected = [READY, unload(rid)] if where == "fail_unload" else [READY]
    assert calls() == expected
    assert capsys.readouterr() == ("", "")
    assert unraisable == []


def test_base_exceptions_are_printed_and_reported(rl, capsys, unraisable):
    rl.fail_unload = KeyboardInterrupt("stop")
    rid = drop_loaded()
    assert calls() == [READY, unload(rid)]
    err = capsys.readouterr().err
    assert err.startswith("Traceback (most recent call last):") and err.rstrip().endswith("KeyboardInterrupt: stop")
    assert unraisable == [(KeyboardInterrupt, CONTEXT, None)]


def test_pending_exception_survives(rl):
    rl.fail_unload = RuntimeError("busy")
    with pytest.raises(TypeError, match='can only concatenate list'):
        # the list, and with it the object, goes while the TypeError is pending
        [QbRenderTexture(QbVector2(4, 4))] + 1
    assert [c.name for c in calls()] == ["LoadRenderTexture", "IsWindowReady", "UnloadRenderTexture"]


def test_missing_md_is_discarded(rl, monkeypatch, unraisable):
    from rtex_support import rtm
    obj = make()
    monkeypatch.delattr(rtm, "md")
    fresh()
    del obj
    assert calls() == [] and unraisable == []


def test_system_exit_does_not_end_the_process():
    out = run_python("""
import sys, rlrec, quba_ui.core.modules as md
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
md.rl = rlrec.RecordingRl()
md.rl.fail_unload = SystemExit(3)
seen = []
sys.unraisablehook = lambda u: seen.append(u.exc_type.__name__)
obj = QbRenderTexture(QbVector2(2, 2))
del obj
print("alive", seen)
""")
    assert out.stdout.strip() == "alive ['SystemExit']"
    assert "SystemExit: 3" in out.stderr


# ---- the cycle collector ------------------------------------------------------------------

class Vec(QbVector2):
    pass


class Sub(QbRenderTexture):
    pass


class WithDel(QbRenderTexture):
    log = []

    def __del__(self):
        WithDel.log.append("del")


def cycle_through_size():
    obj = make()
    v = Vec(64, 32)
    obj.size = v
    v.owner = obj
    return obj


def cycle_through_dict(cls):
    obj = cls(QbVector2(8, 8))
    obj.me = obj
    return obj


@pytest.mark.parametrize("build", [
    cycle_through_size,
    lambda: cycle_through_dict(Sub),
    lambda: cycle_through_dict(WithDel),
], ids=["size", "subclass dict", "subclass __del__"])
def test_collected_loaded_object_is_unloaded(rl, build):
    gc.collect()
    obj = build()
    rid = obj.render_texture.id
    fresh()
    del obj
    assert calls() == []  # only the collector can reclaim it
    gc.collect()
    assert calls() == [READY, unload(rid)]
    assert rl.unloaded_ids() == {rid}


def test_collected_with_window_gone(rl):
    gc.collect()
    obj = cycle_through_size()
    rl.window_ready = False
    fresh()
    del obj
    gc.collect()
    assert calls() == [READY]


def test_collected_object_that_is_not_loaded(rl):
    gc.collect()
    obj = cycle_through_size()
    obj.kill()
    fresh()
    del obj
    gc.collect()
    assert calls() == []


def test_subclass_with_its_own_del_still_unloads(rl):
    WithDel.log.clear()
    obj = WithDel(QbVector2(2, 2))
    rid = obj.render_texture.id
    fresh()
    del obj
    assert WithDel.log == ["del"]
    assert calls() == [READY, unload(rid)]


def test_collector_sees_both_fields(rl):
    obj = make()
    refs = gc.get_referents(obj)
    assert obj.render_texture in refs and obj.size in refs


class Pointing:
    """A plain binding object that names its holder: the holder's target and
    the holder form a cycle."""

    def __init__(self, rt):
        self.id, self.texture, self.depth = rt.id, rt.texture, rt.depth


def pointing_back(how):
    loaded = make()
    target = Pointing(loaded.render_texture)
    if how == "set":
        obj = loaded
        obj.render_texture = target
    else:
        obj = QbRenderTexture.__new__(QbRenderTexture)
        if how == "wrapped":
            obj = QbRenderTexture.from_rl_render_texture(target)
        else:
            obj.__setstate__((True, target, QbVector2(4, 4)))
        loaded.loaded = False  # the target is the wrapper's to unload
    target.holder = obj
    return target.id


def alive():
    return sum(1 for o in gc.get_objects() if type(o) is Pointing)


HOW = ["set", "wrapped", "restored"]


@pytest.mark.parametrize("how", HOW)
def test_target_pointing_back_is_collected_and_unloaded_once(rl, how):
    gc.collect()
    rid = pointing_back(how)
    fresh()
    assert calls() == [] and alive() == 1  # only the collector can reclaim it
    gc.collect()
    assert (fresh(), alive()) == ([READY, unload(rid)], 0)
    assert rl.unloaded_ids() == {rid} and rl.unloaded_twice() == []


@pytest.mark.parametrize("how", HOW)
def test_target_kept_by_a_failed_unload_is_collected_later_without_a_second_unload(rl, how):
    # The binding keeps the exception it raised, and with its traceback the
    # frame that holds the target: the finaliser resurrects the cycle on every
    # version (3.15 only stops clearing weak references to it before the
    # collector notices). Once the binding lets go, the next collection frees
    # it, the attempt spent.
    rl.fail_unload = RuntimeError("busy")
    gc.collect()
    rid = pointing_back(how)
    fresh()
    gc.collect()
    assert (fresh(), alive()) == ([READY, unload(rid)], 1)
    rl.fail_unload = None
    gc.collect()
    assert (fresh(), alive()) == ([], 0)
    assert rl.loaded_ids() >= {rid} and rl.unloaded_twice() == []


# ---- resurrection and re-entry ------------------------------------------------------------------

saved = []


class Resurrecting(QbRenderTexture):
    @property
    def render_texture(self):
        saved.append(self)
        return QbRenderTexture.render_texture.__get__(self)


def test_resurrected_object_is_killed_and_dies_later(rl):
    obj = Resurrecting(QbVector2(4, 4))
    rid = QbRenderTexture.render_texture.__get__(obj).id
    fresh()
    del obj
    assert len(saved) == 1 and saved[0].loaded is False
    assert calls() == [READY, unload(rid)]
    saved.clear()
    gc.collect()
    assert calls() == [READY, unload(rid)]


def test_unload_that_collects_garbage(rl, monkeypatch):
    original = rl.unload_render_texture

    def collecting(rt):
        gc.collect()
        return original(rt)

    monkeypatch.setattr(rl, "unload_render_texture", collecting)
    rid = drop_loaded()
    assert calls() == [READY, unload(rid)]
