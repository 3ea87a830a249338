"""One unload per target on every path: a binding object whose target is being
or was unloaded wraps and restores as not loaded; kill and deallocation take
their target before any code runs and unload exactly that; the end-of-life
unload follows the finaliser protocol (subclasses with __del__, resurrecting
properties, cycles through the binding object)."""
import copy
import gc
import pickle
import sys
import threading
import types

import pytest

import rlrec

import quba_ui.core.modules as md
from rtex_support import (CLS, NOT_LOADED, QbRenderTexture, QbVector2, READY, calls, fresh, make, refcount, rl,
                          rtm, slot, tb_names, unload, unloads, usable)
from test_rtex_trust import HookRl, hook_rl  # noqa: F401  (fixture)


# ---- a binding object being or already unloaded -------------------------------------------

WRAPS = {
    "from_rl_render_texture": lambda rt: QbRenderTexture.from_rl_render_texture(rt),
    "__setstate__": lambda rt: rtm.__pyx_unpickle_QbRenderTexture(QbRenderTexture, 226208704,
                                                                   (True, rt, QbVector2(4, 4))),
}


@pytest.fixture(params=list(WRAPS))
def wrap(request):
    return WRAPS[request.param]


def test_wrapped_while_its_target_unloads(hook_rl, wrap):
    a = make()
    rt = a.render_texture
    seen = []

    def during():
        b = wrap(rt)
        seen.append((b.loaded, usable(b)))
        del b

    hook_rl.during_unload = during
    a.kill()
    assert seen == [(False, False)]
    gc.collect()
    assert len(unloads()) == 1 and hook_rl.unloaded_twice() == []


# Ways the unloading holder leaves its record while the binding unloads.
LEAVES = {
    "render_texture written": lambda a, other: setattr(a, "render_texture", other.render_texture),
    "__setstate__": lambda a, other: a.__setstate__((True, other.render_texture, a.size)),
    "__del__ called": lambda a, other: a.__del__(),
    "cleared to None": lambda a, other: setattr(a, "render_texture", None),
    "__init__ again": lambda a, other: a.__init__(QbVector2(2, 2)),
}


@pytest.mark.parametrize("unloader", ["kill", "end of life"])
@pytest.mark.parametrize("leave", list(LEAVES))
def test_wrapped_after_its_holder_left_during_the_unload(hook_rl, wrap, leave, unloader):
    import weakref
    a, other = Weak(QbVector2(4, 4)), make(2, 2)
    rt, mine = a.render_texture, a.render_texture.id
    ref = weakref.ref(a)
    seen = []

    def during():
        LEAVES[leave](ref(), other)
        b = wrap(rt)
        seen.append((b.loaded, usable(b)))
        if b.loaded:
            b.kill()  # what a wrong answer would let through: a second unload
        del b

    hook_rl.during_unload = during
    if unloader == "kill":
        a.kill()
    else:
        del a
        gc.collect()
    assert seen == [(False, False)]
    later = wrap(rt)  # and once the unload has ended
    assert later.loaded is False and not usable(later)
    del later
    gc.collect()
    assert [c.args for c in unloads()] == [(mine,)]
    assert other.loaded is True and usable(other)
    assert hook_rl.unloaded_twice() == []


@pytest.mark.parametrize("killer", ["alive", "dead"])
def test_wrapped_after_its_target_was_killed(rl, wrap, killer):
    a = make()
    rt = a.render_texture
    a.kill()
    if killer == "dead":
        del a
        gc.collect()
    fresh()
    b = wrap(rt)
    assert b.loaded is False and not usable(b)
    with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
        b.kill()
    del b
    gc.collect()
    assert unloads() == []


def test_written_after_its_target_was_killed_stays_unusable(rl):
    a = make()
    rt = a.render_texture
    a.kill()
    del a
    gc.collect()
    fresh()
    b = QbRenderTexture.__new__(QbRenderTexture)
    b.render_texture = rt
    b.loaded = True
    assert b.loaded is True  # as written
    assert not usable(b)
    del b
    gc.collect()
    assert unloads() == []


def test_a_new_load_after_a_kill_is_a_new_target(rl):
    a = make()
    a.kill()
    del a
    gc.collect()
    b = make()
    assert usable(b)
    fresh()
    b.kill()
    assert len(unloads()) == 1


def test_wrapped_by_another_thread_while_the_binding_unloads(hook_rl):
    hook_rl.release_gil = True
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        for _ in range(20):
            a = make(4, 4)
            rt = a.render_texture
            stop, wrapped, errors = threading.Event(), [], []

            def wrapper():
                try:
                    while not stop.is_set():
                        b = QbRenderTexture.from_rl_render_texture(rt)
                        wrapped.append(b.loaded)
                        if b.loaded:
                            try:
                                b.kill()  # a holder of the live target, unless the other kill came first
                            except AssertionError as e:
                                assert str(e) == NOT_LOADED
                except BaseException as e:
                    errors.append(e)

            t = threading.Thread(target=wrapper)
            t.start()
            try:
                a.kill()
            except AssertionError as e:
                assert str(e) == NOT_LOADED  # the wrapper's kill came first
            stop.set()
            t.join()
            assert errors == []
            del a
            gc.collect()
    finally:
        sys.setswitchinterval(old)
    assert hook_rl.unloaded_twice() == []


def test_the_unloaded_binding_object_is_remembered_while_it_lives_only(rl):
    import weakref
    a = make()
    rt = a.render_texture
    gone = weakref.ref(rt)
    a.kill()
    del a, rt
    gc.collect()
    assert gone() is None  # nothing keeps it
    b = make()  # the recording binding may reuse the memory: a fresh target all the same
    assert usable(b)


# ---- kill and deallocation act on what they took ---------------------------------------------


class LazyModules(types.ModuleType):
    """md as a lazy module whose `rl` lookup runs code (here: `during`)."""

    def __init__(self, binding, during):
        super().__init__("lazy_md")
        self.binding, self.during = binding, during

    def __getattr__(self, name):
        if name != "rl":
            raise AttributeError(name)
        self.during()
        return self.binding


@pytest.mark.parametrize("rewrite", [
    lambda a, other: setattr(a, "render_texture", other.render_texture),
    lambda a, other: a.__init__(QbVector2(2, 2)),
    lambda a, other: a.__setstate__((True, other.render_texture, a.size)),
], ids=["property write", "__init__ again", "__setstate__"])
def test_kill_unloads_the_target_it_took(rl, monkeypatch, rewrite):
    a, other = make(), make(2, 2)
    mine, theirs = a.render_texture.id, other.render_texture.id
    done = []

    def during():
        if not done:
            done.append(1)
            rewrite(a, other)

    with monkeypatch.context() as m:
        m.setattr(rtm, "md", LazyModules(rl, during))
        fresh()
        a.kill()
    assert [c.args for c in unloads()] == [(mine,)]
    assert other.loaded is True and usable(other)
    other.kill()
    assert [c.args for c in unloads()] == [(mine,), (theirs,)]
    del a
    gc.collect()
    assert rl.unloaded_twice() == []


class Weak(QbRenderTexture):
    """Reachable by weak reference while it is being finalised."""


@pytest.mark.parametrize("where", ["rl lookup", "window check"])
def test_deallocation_unloads_the_target_it_took(rl, monkeypatch, where):
    import weakref
    obj, other = Weak(QbVector2(4, 4)), make(2, 2)
    mine = obj.render_texture.id
    ref = weakref.ref(obj)

    def rewrite():
        dying = ref()
        if dying is not None:
            dying.render_texture = other.render_texture

    with monkeypatch.context() as m:
        if where == "rl lookup":
            m.setattr(rtm, "md", LazyModules(rl, rewrite))
        else:
            original = rl.is_window_ready
            m.setattr(rl, "is_window_ready", lambda: (rewrite(), original())[1])
        fresh()
        del obj
        gc.collect()
    assert [c.args for c in unloads()] == [(mine,)]
    assert other.loaded is True and usable(other)
    assert rl.unloaded_twice() == []


# ---- finalisation by the interpreter's protocol ------------------------------------------------

saved = []


class DelResurrects(QbRenderTexture):
    def __del__(self):
        saved.append(self)


class DelChains(QbRenderTexture):
    def __del__(self):
        saved.append("del")
        super().__del__()


class PropertyResurrects(QbRenderTexture):
    @property
    def render_texture(self):
        saved.append(self)
        return QbRenderTexture.render_texture.__get__(self)


@pytest.mark.parametrize("cls", [DelResurrects, PropertyResurrects, DelChains])
def test_resurrection_unloads_once_and_keeps_the_class_alive(rl, cls):
    base = refcount(cls)
    for _ in range(30):
        obj = cls(QbVector2(2, 2))
        rid = QbRenderTexture.render_texture.__get__(obj).id
        fresh()
        del obj
        while saved:
            kept = saved.pop()
            del kept
        gc.collect()
        assert [c.args for c in unloads()] == [(rid,)]
    assert refcount(cls) == base
    assert rl.unloaded_twice() == []


def test_resurrected_object_is_spent(rl):
    obj = PropertyResurrects(QbVector2(2, 2))
    del obj
    back = saved.pop()
    assert back.loaded is False and not usable(back)
    fresh()
    del back
    gc.collect()
    assert calls() == []


class Plain:
    """A binding render texture that points back at its holder."""

    def __init__(self, rid):
        self.id = rid
        self.texture = rlrec.BindingTexture(rid, 4, 4, 1, 7)
        self.depth = rlrec.BindingTexture(rid, 4, 4, 1, 19)


@pytest.mark.parametrize("cls", [QbRenderTexture, DelResurrects, DelChains])
def test_a_cycle_through_the_binding_object_is_collected_and_unloaded_once(rl, cls):
    gc.collect()
    obj = cls.__new__(cls)
    target = Plain(4242)
    target.back = obj
    obj.render_texture = target
    obj.loaded = True
    fresh()
    del obj, target
    gc.collect()
    while saved:
        kept = saved.pop()
        del kept
    gc.collect()
    assert [c.args for c in unloads()] == [(4242,)]
    assert rl.unloaded_twice() == []


def cycle_unloaded_by_the_collector(cls, rid):
    obj = cls.__new__(cls)
    target = Plain(rid)
    target.back = obj
    obj.render_texture = target
    obj.loaded = True
    del obj, target
    gc.collect()
    saved.clear()
    gc.collect()


def test_a_target_unloaded_in_a_collected_cycle_is_forgotten_with_its_object(rl):
    # The collector may clear the weak reference made while finalising without
    # calling back (3.14 does): a later binding object with the same id, or at
    # the same address, is a new target all the same.
    for cls in (QbRenderTexture, DelChains, DelChains, QbRenderTexture):
        fresh()
        cycle_unloaded_by_the_collector(cls, 4242)
        assert [c.args for c in unloads()] == [(4242,)], cls.__name__
    restored = rtm.__pyx_unpickle_QbRenderTexture(QbRenderTexture, 226208704, (True, Plain(4242), QbVector2(4, 4)))
    assert restored.loaded is True and usable(restored)
    wrapped = QbRenderTexture.from_rl_render_texture(Plain(4242))   # the same id: the same target
    assert wrapped.loaded is True and usable(wrapped)
    fresh()
    restored.kill()
    assert wrapped.loaded is False
    assert [c.args for c in unloads()] == [(4242,)]
    assert rl.unloaded_twice() == []


# ---- failing field writes name themselves -----------------------------------------------------


class IdRaises:
    """A binding object whose `id` read raises once armed."""

    def __init__(self, exc):
        self.exc, self.armed = exc, False

    @property
    def id(self):
        if self.armed:
            raise self.exc()
        return 77


@pytest.mark.parametrize("field", ["render_texture", "loaded"])
@pytest.mark.parametrize("exc", [KeyboardInterrupt, MemoryError])
def test_a_failing_field_write_adds_its_entry(rl, field, exc):
    a = QbRenderTexture.__new__(QbRenderTexture)
    target = IdRaises(exc)
    with pytest.raises(exc) as ei:
        if field == "render_texture":
            a.loaded = True
            target.armed = True
            a.render_texture = target
        else:
            a.render_texture = target
            target.armed = True
            a.loaded = True
    assert tb_names(ei) == [f"QbRenderTexture.{field}.__set__"]
    assert a.loaded is False or field == "render_texture"


def test_a_failed_allocation_in_a_field_write_changes_nothing(rl):
    _testcapi = pytest.importorskip("_testcapi")
    a = make()
    other = make(2, 2)
    mine = a.render_texture
    for start in range(1, 40):
        _testcapi.set_nomemory(start, 0)
        try:
            a.render_texture = other.render_texture
        except MemoryError:
            _testcapi.remove_mem_hooks()
            assert a.render_texture is mine and usable(a)
            continue
        finally:
            _testcapi.remove_mem_hooks()
        break
    assert a.render_texture is other.render_texture
    fresh()
    a.kill()
    assert other.loaded is False  # one target, two holders: the kill reaches both
    del a, other
    gc.collect()
    assert len(unloads()) == 1 and rl.unloaded_twice() == []


# ---- an override of slot 9 that returns the wrong type ----------------------------------------


def test_dispatched_get_rect_of_the_wrong_type_keeps_its_references(rl):
    wrong = ("a", "tuple")

    class Sub(QbRenderTexture):
        def get_rect(self):
            return wrong

    obj = Sub(QbVector2(2, 2))
    before = refcount(wrong)
    for _ in range(50):
        with pytest.raises(TypeError, match="^Cannot convert tuple to quba_ui.fast.qbrect.qbrect.QbRect$"):
            slot(9)(obj, 0)
    assert refcount(wrong) == before
    obj.kill()


def test_dispatched_get_rect_of_the_right_type_hands_over_one_reference(rl):
    from quba_ui.fast.qbrect.qbrect import QbRect
    right = QbRect(1, 2, 3, 4)

    class Sub(QbRenderTexture):
        def get_rect(self):
            return right

    obj = Sub(QbVector2(2, 2))
    before = refcount(right)
    got = [slot(9)(obj, 0) for _ in range(50)]
    assert all(g is right for g in got)
    assert refcount(right) == before + 50
    del got
    assert refcount(right) == before
    obj.kill()
