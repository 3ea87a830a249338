"""One owner per render target: objects that name the same target (copy.copy,
copy.deepcopy, a pickle round trip, from_rl_render_texture) unload it once,
and none hands it to raylib after that, whichever goes first."""
import copy
import gc
import pickle

import pytest

import rlrec
from rlrec import BindingTexture

from rtex_support import (NOT_LOADED, QbRenderTexture, QbVector2, calls, fresh, make, rl, rtm, slot,
                               unloads)

COPIES = {
    "copy.copy": copy.copy,
    "copy.deepcopy": copy.deepcopy,
    "pickle": lambda o: pickle.loads(pickle.dumps(o)),
    "from_rl_render_texture": lambda o: QbRenderTexture.from_rl_render_texture(o.render_texture),
    "__setstate__": lambda o: rtm.__pyx_unpickle_QbRenderTexture(QbRenderTexture, 226208704,
                                                                  (True, o.render_texture, o.size)),
}


@pytest.fixture(params=list(COPIES))
def twins(request, rl):
    a = make(8, 8)
    b = COPIES[request.param](a)
    assert b.loaded and b.render_texture.id == a.render_texture.id
    fresh()
    return [a, b]


def usable(obj):
    """Whether obj still draws into its target (its own loaded check passes)."""
    other = make(2, 2)
    rlrec.clear_log()
    try:
        obj.blit(other, (0, 0))
        return True
    except AssertionError as e:
        assert str(e) == NOT_LOADED
        assert calls() == []
        return False
    finally:
        other.loaded = False


@pytest.mark.parametrize("first", [0, 1], ids=["original first", "copy first"])
def test_kill_either_then_the_other_is_killed_too(twins, rl, first):
    rid = twins[first].render_texture.id
    twins[first].kill()
    assert [c.args for c in unloads()] == [(rid,)]
    other = twins[1 - first]
    assert other.loaded is False
    assert not usable(other)
    with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
        other.kill()
    twins.clear()
    del other
    gc.collect()
    assert unloads() == []
    assert rl.unloaded_twice() == []


@pytest.mark.parametrize("first", [0, 1], ids=["original first", "copy first"])
def test_drop_either_then_the_other_still_owns_it(twins, rl, first):
    rid = twins[0].render_texture.id
    del twins[first]
    gc.collect()
    assert unloads() == [] and calls() == []
    survivor = twins[0]
    assert survivor.loaded and usable(survivor)
    rlrec.clear_log()
    survivor.kill()
    assert [c.args for c in unloads()] == [(rid,)]


@pytest.mark.parametrize("first", [0, 1], ids=["original first", "copy first"])
def test_drop_both_unloads_once(twins, rl, first):
    rid = twins[0].render_texture.id
    del twins[first]
    twins.clear()
    gc.collect()
    assert [c.args for c in unloads()] == [(rid,)]
    assert rl.unloaded_twice() == []


def test_three_holders(rl):
    a = make()
    b, c = copy.copy(a), pickle.loads(pickle.dumps(a))
    fresh()
    del a
    del b
    assert unloads() == []
    c.kill()
    assert len(unloads()) == 1


def test_killed_through_a_slot(rl):
    a = make()
    b = copy.deepcopy(a)
    slot(8)(a, 1)
    assert b.loaded is False and len(unloads()) == 1


def test_pickle_of_a_live_target_restored_after_its_kill(rl):
    a = make()
    saved = pickle.dumps(a)
    a.kill()
    fresh()
    back = pickle.loads(saved)
    assert back.loaded is False
    assert not usable(back)
    del back
    assert unloads() == []


def test_copy_of_a_killed_object(rl):
    a = make()
    a.kill()
    fresh()
    for b in (copy.copy(a), copy.deepcopy(a)):
        assert b.loaded is False
        del b
    assert calls() == []


def test_loaded_written_true_on_a_killed_object_is_still_refused(rl):
    a = make()
    a.kill()
    fresh()
    a.loaded = True
    assert a.loaded is True  # as written
    assert not usable(a)
    with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
        a.kill()
    del a
    assert unloads() == []


def test_loaded_written_false_gives_up_the_claim(rl):
    a = make()
    b = copy.copy(a)
    b.loaded = False
    fresh()
    del a
    assert len(unloads()) == 1


def test_render_texture_written_moves_the_claim(rl):
    a, other = make(), make(2, 2)
    b = copy.copy(a)
    b.render_texture = other.render_texture
    fresh()
    a.kill()
    assert [c.args for c in unloads()] == [(a.render_texture.id,)]
    assert b.loaded is True and usable(b)
    oid = other.render_texture.id
    del other
    assert unloads() == []  # b holds that target now
    b.kill()
    assert [c.args for c in unloads()] == [(oid,)]


def test_a_new_load_of_a_reused_id_is_a_new_target(rl, monkeypatch):
    a = make()
    a.kill()
    # the binding hands the same id out again, as raylib does after an unload
    monkeypatch.setattr(rl, "_next_target_id", a.render_texture.id)
    b = make()
    assert b.render_texture.id == a.render_texture.id and b.loaded and usable(b)
    rlrec.clear_log()
    b.kill()
    assert len(unloads()) == 1


def test_wrapping_a_binding_target_with_a_reused_id(rl, monkeypatch):
    a = make()
    a.kill()
    monkeypatch.setattr(rl, "_next_target_id", a.render_texture.id)
    raw = rl.load_render_texture(8, 8)
    b = QbRenderTexture.from_rl_render_texture(raw)
    assert usable(b)
    rlrec.clear_log()
    del b
    assert len(unloads()) == 1


def test_targets_without_an_int_id_are_told_apart_by_identity(rl):
    class Target:
        def __init__(self):
            self.texture = BindingTexture(0, 4, 4, 1, 7)

    t = Target()
    a = QbRenderTexture.from_rl_render_texture(t)
    b = copy.copy(a)
    fresh()
    del a
    assert calls() == []
    del b
    # the recording binding refuses an object without an int id: logged as (None,)
    assert [c.args for c in unloads()] == [(None,)]


def test_collected_twins_unload_once(rl):
    gc.collect()
    a = make()
    b = copy.deepcopy(a)
    a.size = type("V", (QbVector2,), {})(1, 1)
    a.size.partner = b
    b.size = type("V", (QbVector2,), {})(1, 1)
    b.size.partner = a
    fresh()
    del a, b
    gc.collect()
    assert len(unloads()) == 1 and rl.unloaded_twice() == []
