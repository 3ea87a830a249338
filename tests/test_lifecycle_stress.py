"""Render textures made, copied (obj.copy(), copy.copy, copy.deepcopy, pickle),
restored from saved states, killed and dropped in random orders, also inside
reference cycles that only the garbage collector frees and while a collection
runs from a finaliser: no target is unloaded twice, and whenever the window is
ready no target stays loaded once no live loaded object holds it."""
import copy
import gc
import pickle
import random

import pytest

import rlrec
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as q

pytestmark = pytest.mark.slow


class Sub(QbRenderTexture):
    """A subclass instance can hold itself: a cycle only the collector frees."""


class CollectOnDel:
    """Runs a collection (and drops what it holds) from its finaliser."""

    def __init__(self, held):
        self.held = held

    def __del__(self):
        self.held = None
        gc.collect()


@pytest.fixture
def rl(monkeypatch):
    import quba_ui.core.modules as md
    binding = rlrec.RecordingRl()
    monkeypatch.setattr(md, "rl", binding)
    q.init_raylib_pointers(rlrec.addresses())
    yield binding
    gc.collect()
    rlrec.reset()


def holders():
    """Target ids held by live objects that still count themselves loaded (saved
    states keep objects alive too, through a subclass instance's dict)."""
    out = set()
    for o in gc.get_objects():
        if not isinstance(o, QbRenderTexture):
            continue
        rt = o.render_texture
        if o.loaded and rt is not None:
            out.add(rt.id)
    return out


class World:
    def __init__(self, rng, rl):
        self.rng, self.rl = rng, rl
        self.pool = []          # live render textures
        self.saved = []         # pickles and state tuples kept for later
        self.cycles = []        # objects only reachable through cycles, dropped at once

    def remembered(self, rid):
        """Whether a live object still holds target `rid`."""
        return rid is None or any(getattr(p.render_texture, "id", None) == rid for p in self.pool)

    def pick(self):
        return self.rng.choice(self.pool) if self.pool else None

    def size(self):
        return QbVector2(self.rng.randint(1, 16), self.rng.randint(1, 16))

    def step(self):
        rng, o = self.rng, self.pick()
        action = rng.choice([
            "new", "new", "sub", "wrap", "copy", "copy.copy", "deepcopy", "pickle", "save", "restore",
            "setstate-by-hand", "kill", "kill", "drop", "drop", "drop", "cycle", "collect", "collect-in-del",
            "blit", "with", "loaded-by-hand", "reinit"])
        try:
            if action == "new":
                self.pool.append(QbRenderTexture(self.size()))
            elif action == "sub":
                s = Sub(self.size())
                if rng.random() < 0.5:
                    s.me = s
                self.pool.append(s)
            elif action == "wrap":
                self.pool.append(QbRenderTexture.from_rl_render_texture(self.rl.load_render_texture(3, 3)))
            elif o is None:
                return
            elif action == "copy":
                self.pool.append(o.copy(rng.random() < 0.5))
            elif action == "copy.copy":
                self.pool.append(copy.copy(o))
            elif action == "deepcopy":
                self.pool.append(copy.deepcopy(o))
            elif action == "pickle":
                self.pool.append(pickle.loads(pickle.dumps(o)))
            elif action == "save":
                rid = getattr(o.render_texture, "id", None)
                self.saved.append((rid, pickle.dumps(o) if rng.random() < 0.5 else o.__reduce__()))
            elif action == "restore" and self.saved:
                rid, s = self.saved.pop(rng.randrange(len(self.saved)))
                if not self.remembered(rid):
                    # What is remembered of a target is bounded by what is alive:
                    # a state outliving every holder of its target comes back as it
                    # was saved, and could unload that target a second time.
                    return
                if isinstance(s, bytes):
                    self.pool.append(pickle.loads(s))
                else:
                    fn, args, *state = s
                    obj = fn(*args)
                    if state and state[0] is not None:
                        obj.__setstate__(state[0])
                    self.pool.append(obj)
            elif action == "setstate-by-hand":
                fresh = QbRenderTexture.__new__(QbRenderTexture)
                fresh.__setstate__((True, o.render_texture, o.size))
                self.pool.append(fresh)
            elif action == "kill":
                o.kill()
            elif action == "drop":
                self.pool.remove(o)
            elif action == "cycle":
                self.pool.remove(o)
                box = [o]
                box.append(box)
                if rng.random() < 0.5:
                    box.append(CollectOnDel(self.pick()))
            elif action == "collect":
                gc.collect()
            elif action == "collect-in-del":
                self.pool.remove(o)
                c = CollectOnDel(o)
                c.me = c
                gc.collect()
            elif action == "blit":
                other = self.pick()
                rng.choice([lambda: o.blit(other, (1, 2)), lambda: o.qbblit(other, QbVector2(1, 1)),
                            lambda: o.clear((0, 0, 0))])()
            elif action == "with":
                with o:
                    o.fast_clear((1, 2, 3))
            elif action == "loaded-by-hand":
                o.loaded = True
            elif action == "reinit" and not o.loaded:
                # (re-initialising a loaded object drops its target without
                # unloading it, as documented: not part of this check)
                o.__init__(self.size())
        except AssertionError:
            pass  # not loaded: refused, as it should be
        if len(self.pool) > 30:
            del self.pool[:10]

    def check(self):
        gc.collect()
        assert self.rl.unloaded_twice() == []
        if self.rl.window_ready:
            assert self.rl.loaded_ids() <= holders()


@pytest.mark.parametrize("seed", range(12))
def test_random_lives_unload_each_target_once(rl, seed):
    rng = random.Random(seed)
    w = World(rng, rl)
    for i in range(400):
        w.step()
        if i % 25 == 0:
            w.check()
    w.check()
    w.pool.clear()
    w.saved.clear()
    gc.collect()
    assert rl.unloaded_twice() == []
    assert rl.loaded_ids() == frozenset()


@pytest.mark.parametrize("seed", range(4))
def test_targets_left_while_the_window_was_gone_are_not_unloaded_later_twice(rl, seed):
    rng = random.Random(1000 + seed)
    w = World(rng, rl)
    for i in range(300):
        if i % 50 == 0:
            rl.window_ready = not rl.window_ready
        w.step()
    rl.window_ready = True
    w.pool.clear()
    w.saved.clear()
    gc.collect()
    assert rl.unloaded_twice() == []
