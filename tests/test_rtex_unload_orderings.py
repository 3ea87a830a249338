"""One unload per render target under orderings the other tests leave out:
unloads nested in the binding's own unload call when memory runs out after
it returns; several binding objects naming one target (a deep copy or a
pickle of a holder, a second binding object with the same id); binding
objects that take no weak references; ids the binding hands out again; the
records of targets the collector reclaims when gc.callbacks no longer holds
the module's sweep; and a seeded walk through all of these that nests
operations inside the binding's unload calls."""
import copy
import gc
import pickle
import random
import weakref

import pytest

from rlrec import BindingRenderTexture, BindingTexture

import quba_ui.core.modules as md
from rtex_support import NOT_LOADED, QbRenderTexture, QbVector2, make, rl, rtm, unloads, usable, written_loaded  # noqa: F401  (rl: fixture)
from support import run_python
from test_rtex_trust import PlainRl, Pointing, hook_rl  # noqa: F401  (hook_rl: fixture)


def wrapped(rt):
    return QbRenderTexture.from_rl_render_texture(rt)


def restored(rt):
    return rtm.__pyx_unpickle_QbRenderTexture(QbRenderTexture, 226208704, (True, rt, QbVector2(4, 4)))


AGAIN = {"from_rl_render_texture": wrapped, "restored": restored, "written loaded": written_loaded}


def second_unload(obj):
    """Whether obj could unload its target again; if so it does (what a wrong
    answer lets through), so that nothing loaded outlives the test."""
    if not usable(obj):
        return False
    obj.kill()
    return True


# ---- unloads nested in the binding's unload call ---------------------------------------------


def test_nested_unloads_allocate_nothing_once_the_binding_has_returned():
    # Each unload keeps, before the binding is called, what remembering its
    # target will take; one nested in another's binding call must keep its
    # own. Memory that runs out after the outer call returned must then not
    # fail a kill that has succeeded (it returned None with MemoryError set:
    # SystemError). A fresh interpreter, so that the lists start empty and
    # their growth is met on the way.
    pytest.importorskip("_testcapi")
    proc = run_python("""
import gc, _testcapi
import quba_ui.core.modules as md
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

class Target:
    def __init__(self, rid):
        self.id = rid

class Rl:
    def __init__(self):
        self.next, self.unloaded, self.inner, self.depth, self.armed = 0, [], None, 0, False
    def load_render_texture(self, w, h):
        self.next += 1
        return Target(self.next)
    def unload_render_texture(self, rt):
        self.depth += 1
        if self.depth == 1 and self.inner is not None:
            self.inner.kill()  # an unload nested in this one
        self.unloaded.append(rt.id)
        self.depth -= 1
        if self.depth == 0 and self.armed:
            _testcapi.set_nomemory(1, 2)  # the next two allocations fail
    def is_window_ready(self):
        return True

md.rl = rl = Rl()
size = QbVector2(2, 2)
gc.disable()
for before in range(140):  # the watched list's length when the two unloads begin
    gc.collect()
    kept = [QbRenderTexture(size) for _ in range(before)]
    for k in kept:
        k.kill()
    outer, rl.inner = QbRenderTexture(size), QbRenderTexture(size)
    rl.armed = True
    try:
        outer.kill()
        outcome = "killed"
    except BaseException as e:
        outcome = type(e).__name__
    finally:
        _testcapi.remove_mem_hooks()
        rl.armed = False
    assert outcome == "killed", (before, outcome)
    assert not outer.loaded and not rl.inner.loaded, before
    del kept, outer
    rl.inner = None
assert len(rl.unloaded) == len(set(rl.unloaded)) == 140 * 2 + sum(range(140)), "unloaded twice or not at all"
print("ok")
""")
    assert proc.stdout == "ok\n", proc.stdout


# ---- several binding objects naming one target -----------------------------------------------
# A holder's binding object and a deep copy's (or a pickle's, or a second
# binding object built with the same id) name one target and share one
# record. Once that target has been unloaded through one of them, neither
# may wrap, restore or be written as a target to unload again, whoever has
# left the record meanwhile.


def deep_copy_twin(a):
    return copy.deepcopy(a)


def pickled_twin(a):
    return pickle.loads(pickle.dumps(a))


def same_id_twin(a):
    rt = a.render_texture
    return wrapped(BindingRenderTexture(rt.id, rt.texture, rt.depth))


TWINS = {"copy.deepcopy": deep_copy_twin, "pickle": pickled_twin, "same id": same_id_twin}

def later_cases():
    for leaves in ("the twin's holder", "both holders"):
        for again in AGAIN:
            yield pytest.param(leaves, again, id=f"{leaves}-{again}")


@pytest.mark.parametrize("twin", list(TWINS))
@pytest.mark.parametrize("leaves, again", list(later_cases()))
def test_a_twin_binding_object_after_the_unload(rl, twin, leaves, again):
    a = make()
    b = TWINS[twin](a)
    assert b.loaded and b.render_texture is not a.render_texture
    alias = b.render_texture
    a.kill()
    assert b.loaded is False
    del b
    if leaves == "both holders":
        del a  # and with it the binding object the unload went through
    gc.collect()
    again_usable = second_unload(AGAIN[again](alias))
    gc.collect()
    assert not again_usable
    assert len(unloads()) == 1 and rl.unloaded_twice() == []


@pytest.mark.parametrize("twin", list(TWINS))
@pytest.mark.parametrize("again", list(AGAIN))
def test_a_twin_binding_object_while_the_unload_waits_in_the_binding(hook_rl, twin, again):
    # The twin's holder leaves while the binding unloads through the other
    # object: the target's id is not free again before that call returns,
    # so an object naming it can only be the target being unloaded.
    a, other = make(), make(2, 2)
    b = TWINS[twin](a)
    alias = b.render_texture
    seen = []

    def during():
        b.render_texture = other.render_texture
        seen.append(second_unload(AGAIN[again](alias)))

    hook_rl.during_unload = during
    a.kill()
    other_usable = other.loaded and usable(other)
    other.kill()  # b's too now
    assert seen == [False]
    assert other_usable
    assert hook_rl.unloaded_twice() == []


# ---- binding objects that take no weak references --------------------------------------------


class Slotted:
    """A binding render texture without __weakref__."""
    __slots__ = ("id", "texture", "depth")

    def __init__(self, rid):
        self.id = rid
        self.texture = BindingTexture(rid, 4, 4, 1, 7)
        self.depth = BindingTexture(rid, 4, 4, 1, 19)


NO_WEAK_XFAIL = pytest.mark.xfail(strict=True, reason=(
    "a binding object that takes no weak references is remembered as unloaded only while a holder "
    "names it: wrapped, restored or written loaded once its last holder has gone, it is a new target"))


@NO_WEAK_XFAIL
@pytest.mark.parametrize("again", list(AGAIN))
@pytest.mark.parametrize("when", ["kill, then the holder goes", "the holder leaves during the unload"])
def test_an_object_without_weak_references_is_unloaded_once(hook_rl, again, when):
    with pytest.raises(TypeError):
        weakref.ref(Slotted(1))
    rt = Slotted(hook_rl._next_target_id)
    hook_rl._loaded.add(rt.id)  # the recording binding counts it as its own
    hook_rl._next_target_id += 1
    a, other = wrapped(rt), make(2, 2)
    seen = []
    if when == "the holder leaves during the unload":
        def during():
            a.render_texture = other.render_texture
            seen.append(usable(wrapped(rt)))
        hook_rl.during_unload = during
    a.kill()
    del a
    gc.collect()
    again_usable = second_unload(AGAIN[again](rt))
    other.kill()
    assert seen == ([False] if when == "the holder leaves during the unload" else [])
    assert not again_usable
    assert hook_rl.unloaded_twice() == []


# ---- the records of collected targets, gc.callbacks emptied ----------------------------------
# Holders whose binding object points back at them are reclaimed by the
# collector, and their end-of-life unload remembers that object weakly. Some
# collectors (3.14 and later, and 3.13 since a patch release: 3.13.15 does,
# 3.13.0 does not) clear those weak references without calling back; the
# module's sweep in gc.callbacks forgets their records after the collection.
# Whoever empties that list (or rebinds gc.callbacks before the module starts,
# which the collector never sees) must not make the records outlive their
# objects: memory bounded by what is alive.


def collector_clears_unseen():
    """Whether this collector clears a weak reference made while it finalises
    a cycle without calling back when the referent, in that cycle, dies."""
    called, made = [], []

    class Referent:
        pass

    class Finalised:
        def __del__(self):
            made.append(weakref.ref(self.referent, lambda r: called.append(r)))

    f = Finalised()
    f.referent = Referent()
    f.referent.back = f
    del f
    gc.collect()
    assert made and made[0]() is None
    return not called


COLLECTOR_CLEARS_UNSEEN = collector_clears_unseen()
SWEEP_XFAIL = pytest.mark.xfail(COLLECTOR_CLEARS_UNSEEN, strict=True, reason=(
    "without its entry in the collector's callbacks the module sweeps as new records are made (a few "
    "each) and when its list of watched records has doubled: the records of targets collected in "
    "cycles (with their dead weak references) stay after the collection until then"))


def dead_weak_references():
    return sum(1 for o in gc.get_objects() if type(o) is weakref.ReferenceType and o() is None)


@pytest.mark.parametrize("callbacks", ["kept", pytest.param("emptied", marks=SWEEP_XFAIL)])
def test_records_of_collected_targets_go_with_the_collection(monkeypatch, callbacks):
    gc.collect()  # what earlier tests left, with their own binding
    binding = PlainRl()
    monkeypatch.setattr(md, "rl", binding)
    saved = gc.callbacks[:]
    before = dead_weak_references()
    if callbacks == "emptied":
        gc.callbacks.clear()
    try:
        alive = [Pointing() for _ in range(5000)]
        del alive
        gc.collect()
        left = dead_weak_references() - before
    finally:
        gc.callbacks[:] = saved
    assert binding.unloaded == 5000
    assert left < 50, left


@SWEEP_XFAIL
def test_gc_callbacks_rebound_before_the_module_starts():
    # The collector calls the list it made, whatever the name gc.callbacks is bound to since.
    proc = run_python("""
import gc, weakref
gc.callbacks = []
import quba_ui.core.modules as md
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from test_rtex_trust import PlainRl, Pointing

def dead():
    return sum(1 for o in gc.get_objects() if type(o) is weakref.ReferenceType and o() is None)

md.rl = PlainRl()
gc.collect()
before = dead()
alive = [Pointing() for _ in range(5000)]
del alive
gc.collect()
print(md.rl.unloaded, dead() - before)
""")
    unloaded, left = map(int, proc.stdout.split())
    assert unloaded == 5000
    assert left < 50, left


# ---- ids handed out again, operations nested in the unload --------------------------------------


class GLTarget:
    def __init__(self, rid, load, w, h, binding):
        self.id, self.load, self.binding = rid, load, binding
        self.texture = BindingTexture(rid, w, h, 1, 7)
        self.depth = BindingTexture(rid, w, h, 1, 19)


class RecyclingRl:
    """Hands the smallest free id out again, as raylib does after an unload;
    each binding object remembers the load it came from, so that an unload of
    a target already unloaded (or of another target under its reused id) is
    seen. Runs `during` inside its unload call and can fail it."""

    def __init__(self):
        self.free, self.next, self.loads = [], 1, 0
        self.current = {}  # id -> the load it names now
        self.faults = []
        self.during = None
        self.fail = False

    def load_render_texture(self, w, h):
        if self.free:
            rid = min(self.free)
            self.free.remove(rid)
        else:
            rid, self.next = self.next, self.next + 1
        self.loads += 1
        self.current[rid] = self.loads
        return GLTarget(rid, self.loads, w, h, self)

    def unload_render_texture(self, rt):
        hook, self.during = self.during, None
        if hook is not None:
            hook()
        if self.fail:
            raise RuntimeError("busy")
        assert rt.binding is self, "a target of another walk"
        if self.current.get(rt.id) != rt.load:
            self.faults.append((rt.id, rt.load, self.current.get(rt.id)))
            return
        del self.current[rt.id]
        self.free.append(rt.id)

    def is_window_ready(self):
        return True


class Walk:
    """A seeded walk of operations on holders and binding objects; some nest
    further operations inside the binding's unload call."""

    def __init__(self, seed, binding):
        self.rng, self.rl = random.Random(seed), binding
        self.holders, self.targets = [], []

    def pick(self, seq):
        return seq[self.rng.randrange(len(seq))]

    def step(self, depth=0):
        rng, h, t = self.rng, self.holders, self.targets
        k = rng.randrange(17)
        try:
            if k == 0 or not h:
                h.append(QbRenderTexture(QbVector2(2, 2)))
            elif k == 1:
                h.append(copy.copy(self.pick(h)))
            elif k == 2:
                self.pick(h).kill()
            elif k == 3:
                h.pop(rng.randrange(len(h)))
            elif k == 4:
                gc.collect()
            elif k == 5:
                t.append(self.pick(h).render_texture)
            elif k == 6 and t:
                h.append(wrapped(self.pick(t)))
            elif k == 7 and t:
                h.append(restored(self.pick(t)))
            elif k == 8:
                self.pick(h).__del__()
            elif k == 9 and t:
                self.pick(h).render_texture = self.pick(t)
            elif k == 10:
                self.pick(h).__init__(QbVector2(2, 2))
            elif k == 11 and t:
                t.pop(rng.randrange(len(t)))
            elif k == 12 and depth < 2:
                def nested():
                    for _ in range(rng.randrange(1, 4)):
                        self.step(depth + 1)
                self.rl.during = nested
                self.pick(h).kill()
            elif k == 13:
                h.append(wrapped(self.rl.load_render_texture(2, 2)))  # a reused id, loaded by the binding
            elif k == 14:
                self.rl.fail = not self.rl.fail
            elif k == 15:
                cyclic = QbRenderTexture(QbVector2(2, 2))
                cyclic.render_texture.back = cyclic  # only the collector frees it
                if rng.randrange(2):
                    t.append(cyclic.render_texture)
            elif k == 16 and t:
                target = self.pick(t)
                target.back = wrapped(target)
        except AssertionError as e:
            assert str(e) == NOT_LOADED
        except RuntimeError as e:
            assert str(e) == "busy"


@pytest.mark.parametrize("seeds", [range(0, 20), range(20, 40), range(40, 60)], ids=["0-19", "20-39", "40-59"])
def test_a_walk_of_orderings_unloads_each_target_once(monkeypatch, seeds):
    for seed in seeds:
        binding = RecyclingRl()
        monkeypatch.setattr(md, "rl", binding)
        walk = Walk(seed, binding)
        for _ in range(300):
            walk.step()
        binding.fail, binding.during = False, None
        walk.holders.clear()
        walk.targets.clear()
        gc.collect()
        assert binding.faults == [], seed
