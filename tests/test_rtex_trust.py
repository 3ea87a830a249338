"""Render textures under hostile use: objects that lead back to themselves,
code that runs while the binding unloads (re-entrant kills, drops, other
threads), binding objects rewritten or pointing back, and the memory the
ownership records take over many lives."""
import copy
import ctypes
import gc
import pickle
import sys
import threading
import time
import types

import pytest

import rlrec
from rlrec import BindingTexture

import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr
from rtex_support import NOT_LOADED, QbRenderTexture, QbVector2, fresh, make, recording, rl, unloads


class HookRl(rlrec.RecordingRl):
    """A recording binding that runs `during_unload` inside its unload call,
    before the unload is logged, and can release the interpreter lock there."""

    def __init__(self):
        super().__init__()
        self.during_unload = None
        self.release_gil = False
        self._lock = threading.Lock()

    def load_render_texture(self, width, height):
        with self._lock:  # its id counter is not thread-safe Python
            return super().load_render_texture(width, height)

    def unload_render_texture(self, render_texture):
        hook, self.during_unload = self.during_unload, None
        if hook is not None:
            hook()
        if self.release_gil:
            time.sleep(0.0002)
        with self._lock:
            return super().unload_render_texture(render_texture)


@pytest.fixture
def hook_rl(monkeypatch):
    yield from recording(monkeypatch, HookRl())


# ---- objects that lead back to themselves ------------------------------------------------


def self_holding():
    a = QbRenderTexture.__new__(QbRenderTexture)
    a.render_texture = a
    return a


def ring():
    a, b = (QbRenderTexture.__new__(QbRenderTexture) for _ in range(2))
    a.render_texture, b.render_texture = b, a
    return a


def restored_naming_itself():
    a = QbRenderTexture.__new__(QbRenderTexture)
    a.__setstate__((True, a, None))
    return a


@pytest.mark.parametrize("build", [self_holding, ring, restored_naming_itself])
@pytest.mark.parametrize("read", [
    lambda o: o.id, lambda o: o.texture, lambda o: o.depth,
    lambda o: qr.begin_texture_mode(o),
    lambda o: QbRenderTexture.from_rl_render_texture(o),
], ids=["id", "texture", "depth", "begin_texture_mode", "from_rl_render_texture"])
def test_recursion_through_render_textures_raises(rl, build, read):
    obj = build()
    with pytest.raises(RecursionError):
        read(obj)
    assert rlrec.calls() == []


def test_blit_of_a_source_holding_itself(rl):
    target, source = make(), self_holding()
    source.size = QbVector2(4, 4)
    fresh()
    with pytest.raises(RecursionError):
        target.fast_blit(source, (0, 0))


@pytest.mark.parametrize("build", [self_holding, ring, restored_naming_itself])
def test_objects_leading_back_to_themselves_die_quietly(rl, build):
    obj = build()
    obj.loaded = True
    # kill hands the object itself to the binding, whose id read recurses
    with pytest.raises(RecursionError):
        obj.kill()
    assert obj.loaded is True
    del obj
    gc.collect()
    assert rl.unloaded_twice() == []


# ---- code that runs while the binding unloads ---------------------------------------------


def test_a_kill_from_inside_the_unload_is_refused(hook_rl):
    a = make()
    seen = []

    def again():
        with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
            a.kill()
        seen.append(a.loaded)

    hook_rl.during_unload = again
    a.kill()
    assert seen == [True]  # `loaded` goes false once the unload succeeded
    assert a.loaded is False
    assert len(unloads()) == 1 and hook_rl.unloaded_twice() == []


@pytest.mark.parametrize("how", ["kill", "drop", "blit"])
def test_a_copy_used_from_inside_the_unload(hook_rl, how):
    a = make()
    box = [copy.copy(a)]
    other = make(2, 2)

    def during():
        if how == "kill":
            with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
                box[0].kill()
        elif how == "drop":
            box.clear()
            gc.collect()
        else:
            with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
                box[0].blit(other, (0, 0))

    hook_rl.during_unload = during
    a.kill()
    box.clear()
    del a
    gc.collect()
    assert [c.args for c in unloads()].count((1,)) == 1
    assert hook_rl.unloaded_twice() == []


def test_a_drop_of_the_last_holder_during_a_failed_kill(hook_rl):
    a = make()
    box = [copy.copy(a)]
    hook_rl.fail_unload = RuntimeError("busy")

    def during():
        box.clear()  # the copy goes while the record is being unloaded
        gc.collect()

    hook_rl.during_unload = during
    with pytest.raises(RuntimeError, match="^busy$"):
        a.kill()
    assert a.loaded is True  # the failed unload leaves it loaded and usable
    hook_rl.fail_unload = None
    a.kill()
    assert hook_rl.unloaded_ids() == {1} and hook_rl.unloaded_twice() == []


def stressed(hook_rl, step, rounds, seconds=3.0):
    """Runs step(rng) `rounds` times (for `seconds` at most) on each of four
    threads at a tiny switch interval, the binding releasing the interpreter
    lock inside its unload; a refused kill is the only failure allowed. Then
    nothing may have been unloaded twice."""
    import random
    hook_rl.release_gil = True
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    deadline = time.monotonic() + seconds
    errors = []

    def work(seed):
        rng = random.Random(seed)
        try:
            for _ in range(rounds):
                if time.monotonic() > deadline:
                    break
                try:
                    step(rng)
                except AssertionError as e:
                    assert str(e) == NOT_LOADED
        except BaseException as e:  # reported below, not lost in the thread
            errors.append(e)

    try:
        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(old)
    assert errors == []
    gc.collect()
    assert hook_rl.unloaded_twice() == []


def test_threads_killing_copying_and_dropping_unload_each_target_once(hook_rl):
    shared = [make(4, 4) for _ in range(6)]

    def step(rng):
        o = rng.choice(shared)
        action = rng.randrange(4)
        if action == 0:
            o.kill()
        elif action == 1:
            shared[rng.randrange(len(shared))] = copy.copy(o)
        elif action == 2:
            shared[rng.randrange(len(shared))] = pickle.loads(pickle.dumps(o))
        else:
            shared[rng.randrange(len(shared))] = make(4, 4)

    stressed(hook_rl, step, 150)
    shared.clear()
    gc.collect()
    assert hook_rl.unloaded_twice() == []
    assert hook_rl.loaded_ids() == frozenset()


def test_threads_wrapping_shared_binding_objects_and_finalising_unload_each_target_once(hook_rl):
    # Holders leave while another thread's unload waits in the binding (the
    # sleep releases the interpreter lock): a wrap of that very binding
    # object must not count as a new target.
    shared = [make(4, 4) for _ in range(4)]
    targets = [o.render_texture for o in shared]

    def step(rng):
        action = rng.randrange(5)
        if action == 0:
            w = QbRenderTexture.from_rl_render_texture(rng.choice(targets))
            if w.loaded:
                shared[rng.randrange(len(shared))] = w
        elif action == 1:
            rng.choice(shared).__del__()
        elif action == 2:
            rng.choice(shared).kill()
        elif action == 3:
            o = make(4, 4)
            targets[rng.randrange(len(targets))] = o.render_texture
            shared[rng.randrange(len(shared))] = o
        else:
            shared[rng.randrange(len(shared))] = make(4, 4)

    stressed(hook_rl, step, 400)
    shared.clear()
    targets.clear()
    gc.collect()
    assert hook_rl.unloaded_twice() == []


# ---- null pointers of the binding ------------------------------------------------------------
# cffi reads a field of a null struct pointer through address 0: every read of
# a binding record (the ownership key, the derived properties, the blits'
# attribute path, from_rl_render_texture and its nested texture) refuses one
# as the bridge does, and a write takes it without reading through it.


def null(decl):
    from raylib import ffi
    return ffi.cast(decl, 0)


def null_message(decl):
    from raylib import ffi
    return f"cannot dereference null pointer from cdata '{ffi.typeof(null(decl)).cname}'"


NULL_TARGETS = ["RenderTexture *", "RenderTexture2D *"]


@pytest.mark.parametrize("decl", NULL_TARGETS)
@pytest.mark.parametrize("store", [
    lambda o, p: setattr(o, "render_texture", p),
    lambda o, p: o.__setstate__((False, p, None)),
    lambda o, p: o.__setstate__((True, p, QbVector2(4, 4))),
    lambda o, p: (setattr(o, "render_texture", p), setattr(o, "loaded", True)),
], ids=["written", "restored", "restored loaded", "written loaded"])
def test_a_null_binding_pointer_is_stored_and_refused_on_every_read(rl, decl, store):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    p = null(decl)
    store(obj, p)
    assert obj.render_texture is p
    obj.size = QbVector2(4, 4)
    reads = {
        "id": lambda: obj.id, "texture": lambda: obj.texture, "depth": lambda: obj.depth,
        "copy": lambda: obj.copy(), "begin_texture_mode": lambda: qr.begin_texture_mode(obj),
        "blit": lambda: make(4, 4).fast_blit(obj, (0, 0, 4, 4)),
        "with": lambda: obj.__enter__(),
    }
    for name, read in reads.items():
        try:
            read()
        except AssertionError as e:
            assert str(e) == NOT_LOADED and not obj.loaded, name  # the loaded check comes first
        except RuntimeError as e:
            assert str(e) == null_message(decl), name
        else:
            raise AssertionError(f"{name}: read through a null pointer")
    # nothing read through the pointer reached raylib
    assert [c for c in rlrec.calls() if c.name.startswith("Draw") or
            (c.name == "BeginTextureMode" and c.args[0].id == 0)] == []
    del obj
    gc.collect()


@pytest.mark.parametrize("arg", [
    lambda: null("RenderTexture *"),
    lambda: null("RenderTexture2D *"),
    lambda: types.SimpleNamespace(id=5, texture=null("Texture *"), depth=None),
    lambda: types.SimpleNamespace(id=5, texture=null("Texture2D *"), depth=None),
], ids=["RenderTexture *", "RenderTexture2D *", "nested Texture *", "nested Texture2D *"])
def test_from_rl_render_texture_refuses_a_null_pointer(rl, arg):
    a = arg()
    p = a if not isinstance(a, types.SimpleNamespace) else a.texture
    with pytest.raises(RuntimeError) as ei:
        QbRenderTexture.from_rl_render_texture(a)
    from raylib import ffi
    assert str(ei.value) == f"cannot dereference null pointer from cdata '{ffi.typeof(p).cname}'"
    assert unloads() == []


# ---- binding objects rewritten or pointing back --------------------------------------------


def test_an_id_rewritten_before_a_copy_keeps_one_owner(rl):
    a = make()
    a.render_texture.id = 999  # the copy still names the very same object
    b = copy.copy(a)
    fresh()
    a.kill()
    assert b.loaded is False
    del a, b
    gc.collect()
    assert len(unloads()) == 1


class Target:
    """A binding render texture without an int id (told apart by identity)."""

    def __init__(self):
        self.texture = BindingTexture(0, 4, 4, 1, 7)


def test_a_target_pointing_back_at_its_holder_is_collected_and_unloaded(rl):
    t = Target()
    t.holder = QbRenderTexture.from_rl_render_texture(t)
    fresh()
    del t
    gc.collect()
    # the recording binding logs an object without an int id as (None,)
    assert [c.args for c in unloads()] == [(None,)]


def test_setting_render_texture_takes_one_reference(rl):
    a = make()
    t = Target()
    before = sys.getrefcount(t)
    a.render_texture = t
    assert sys.getrefcount(t) == before + 1
    b = copy.copy(a)
    assert sys.getrefcount(t) == before + 2
    del a, b
    gc.collect()
    assert sys.getrefcount(t) == before


# ---- memory over many lives -----------------------------------------------------------------


class PlainRl:
    """A binding that keeps nothing: fresh ids, as a GL driver hands them out."""

    def __init__(self):
        self.next = 1 << 20
        self.unloaded = 0

    def load_render_texture(self, width, height):
        self.next += 1
        return rlrec.BindingRenderTexture(self.next, BindingTexture(1, width, height, 1, 7),
                                          BindingTexture(2, width, height, 1, 19))

    def unload_render_texture(self, rt):
        self.unloaded += 1

    def is_window_ready(self):
        return True


class _Mallinfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                 "fordblks", "keepcost")]


def heap_in_use():
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = _Mallinfo2
    m = libc.mallinfo2()
    return m.uordblks + m.hblkhd


def test_records_are_bounded_by_what_is_alive(monkeypatch):
    binding = PlainRl()
    monkeypatch.setattr(md, "rl", binding)
    size = QbVector2(4, 4)

    def rounds(n):
        for i in range(n):
            a = QbRenderTexture(size)
            b = copy.copy(a)
            if i % 2:
                a.kill()
            del a, b

    rounds(3000)
    gc.collect()
    before = heap_in_use()
    rounds(6000)
    gc.collect()
    grown = heap_in_use() - before
    # one record kept per target ever made would be several hundred KiB here
    assert grown < 64 * 1024, grown
    assert binding.unloaded == 9000


# ---- records of targets the cycle collector reclaims ---------------------------------------
# The end-of-life unload in a finaliser remembers the binding object weakly;
# a collector may clear such a weak reference without calling back (3.14 and
# later do when it is made while they finalise), so the records must not rely
# on the callback alone.


class Sprite:
    """Holds one of its own bound methods: only the collector frees it."""

    def __init__(self):
        self.rt = QbRenderTexture(QbVector2(4, 4))
        self.on_draw = self.draw

    def draw(self):
        pass


class Pointing:
    """A render texture whose binding object points back at it."""

    def __init__(self):
        self.rt = QbRenderTexture(QbVector2(4, 4))
        self.rt.render_texture.back = self.rt


class KilledInDel(QbRenderTexture):
    """Killed from its own finaliser, inside a collected cycle."""

    def __init__(self, size):
        super().__init__(size)
        self.me = self

    def __del__(self):
        self.kill()


class Unbound:
    def __init__(self):
        self.rt = KilledInDel(QbVector2(4, 4))


def traced_growth(make_one, n, warm=1):
    """Traced memory grown over a round of n objects, after `warm` rounds of the same size."""
    import tracemalloc

    def round_():
        for _ in range(n):
            make_one()
        gc.collect()

    for _ in range(warm):
        round_()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        round_()
        return tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize("make_one", [Sprite, Pointing, Unbound], ids=["own bound method", "pointing back",
                                                                       "killed in __del__"])
@pytest.mark.parametrize("callbacks", ["kept", "cleared"])
def test_targets_reclaimed_by_the_collector_leave_no_record(monkeypatch, make_one, callbacks):
    binding = PlainRl()
    monkeypatch.setattr(md, "rl", binding)
    saved = gc.callbacks[:]
    if callbacks == "cleared":
        gc.callbacks.clear()  # nothing reports the collector's ends
    try:
        # Without the collector's word (3.14 and later clear such weak
        # references unseen) the records are swept as new ones are made:
        # bounded, though the tables' capacities may still double once.
        warm = 1 if callbacks == "kept" else 3
        grown = traced_growth(make_one, 3000, warm)
    finally:
        gc.callbacks[:] = saved
    # a record, its weak reference and its key kept per target would be about 1 MB here
    assert grown < (64 if callbacks == "kept" else 256) * 1024, grown
    assert binding.unloaded == 3000 * (warm + 1)

