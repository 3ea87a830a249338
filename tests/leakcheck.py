"""Reference and memory leak checks for native operations.

``check(op)`` warms ``op`` up, then runs it three rounds of ``runs`` times and
measures, before and after each round:

- ``sys.getrefcount`` of the tracked objects (the operation's arguments, and
  the first result it returned if that is not immortal): a reference leaked or
  dropped per call shows as a change of about ``runs``;
- ``len(gc.get_objects())``: container objects kept alive per call;
- ``sys.getallocatedblocks()``: small objects kept alive per call (zero
  under PYTHONMALLOC=malloc, where the next measure covers them);
- mallinfo2's ``uordblks + hblkhd``: raw malloc / new memory kept per call.

A leak must show in every one of three rounds (the first ones can still fill
caches and free lists). The objects that existed before the check are frozen out of the
collector's generations, so that collecting and counting stay cheap in a big
test process.
"""
from __future__ import annotations

import ctypes
import gc
import sys
import warnings
from dataclasses import dataclass


class _Mallinfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
        "keepcost")]


try:
    _libc = ctypes.CDLL(None)
    _mallinfo2 = _libc.mallinfo2
    _mallinfo2.restype = _Mallinfo2
    _mallinfo2.argtypes = []
except (OSError, AttributeError):  # not glibc: no raw malloc measure
    _mallinfo2 = None


def malloc_in_use() -> int:
    """Bytes handed out by malloc and not freed (0 where glibc's mallinfo2 is missing)."""
    if _mallinfo2 is None:
        return 0
    m = _mallinfo2()
    return m.uordblks + m.hblkhd


def _immortal(obj) -> bool:
    return sys.getrefcount(obj) >= 2**30


@dataclass
class Sample:
    refs: dict
    objects: int
    blocks: int
    malloc: int


def _sample(tracked) -> Sample:
    gc.collect()
    return Sample({i: sys.getrefcount(o) for i, o in enumerate(tracked)}, len(gc.get_objects()),
                  sys.getallocatedblocks(), malloc_in_use())


@dataclass
class Report:
    label: str
    runs: int
    rounds: list          # [(ref growth per tracked object, objects, blocks, malloc bytes)] per round
    leaks: list

    def __str__(self):
        return f"{self.label}: " + ("; ".join(self.leaks) if self.leaks else "no growth") + f" (rounds {self.rounds})"


# A leak must show in every round: the first rounds can still fill the
# interpreter's caches and free lists, which in a process that has run many
# other tests can take more than one round of calls to settle.
ROUNDS = 3


def _call(op):
    try:
        r = op()
    except Exception:  # noqa: BLE001 - error paths are checked too
        return None
    except BaseException as exc:  # noqa: BLE001 - hostile hooks raise their own BaseException
        if type(exc).__name__ != "Halt":
            raise
        return None
    return r


def check(op, *, track=(), runs=150, warmup=50, label="", after_each=None) -> Report:
    """Measures ``op`` (a callable taking no arguments); ``track`` are the
    arguments whose reference counts must stay put. ``after_each`` runs after
    every call (to empty logs that would grow on their own)."""
    tracked = [o for o in track if not _immortal(o)]
    gc.collect()
    gc.freeze()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            first = None
            for i in range(warmup):
                r = _call(op)
                if after_each:
                    after_each()
                if i == 0 and r is not None and not _immortal(r) and not isinstance(r, (int, float, str)):
                    first = r
                del r
            if first is not None:
                tracked.append(first)
            samples = [_sample(tracked)]
            for _ in range(ROUNDS):
                for _ in range(runs):
                    _call(op)
                    if after_each:
                        after_each()
                samples.append(_sample(tracked))
    finally:
        gc.unfreeze()
    rounds, leaks = [], []
    for a, b in zip(samples, samples[1:]):
        rounds.append(({i: b.refs[i] - a.refs[i] for i in a.refs if b.refs[i] != a.refs[i]},
                       b.objects - a.objects, b.blocks - a.blocks, b.malloc - a.malloc))
    last_refs, last_objects, last_blocks, last_malloc = rounds[-1]
    for i in last_refs:
        if all(abs(r.get(i, 0)) >= runs // 2 for r, _, _, _ in rounds):
            what = "result" if first is not None and i == len(tracked) - 1 else f"tracked object {i}"
            leaks.append(f"reference count of {what} ({type(tracked[i]).__name__}) changed by {last_refs[i]} "
                         f"in {runs} calls")
    if all(o >= runs // 2 for _, o, _, _ in rounds):
        leaks.append(f"{last_objects} more GC objects after {runs} calls")
    if all(k >= runs // 2 for _, _, k, _ in rounds):
        leaks.append(f"{last_blocks} more allocated blocks after {runs} calls")
    if all(m >= 8 * runs for _, _, _, m in rounds):
        leaks.append(f"{last_malloc} more malloc bytes in use after {runs} calls")
    return Report(label, runs, rounds, leaks)


def assert_no_leak(op, **kw) -> Report:
    rep = check(op, **kw)
    assert not rep.leaks, str(rep)
    return rep


# ---- a binding for render textures whose bookkeeping does not grow -------------------------


def quiet_rl():
    """A RecordingRl that hands out target ids from a small cycle (as raylib
    reuses ids) and keeps no per-target sets, so that only the modules'
    own memory can grow."""
    import rlrec

    class QuietRl(rlrec.RecordingRl):
        def __init__(self):
            super().__init__()
            self._n = 0

        def load_render_texture(self, width, height):
            self._n = self._n % 64 + 1
            tex = rlrec.BindingTexture(100 + self._n, int(width), int(height), 1, 7)
            return rlrec.BindingRenderTexture(self._n, tex, rlrec.BindingTexture(200 + self._n, int(width),
                                                                                int(height), 1, 19))

        def unload_render_texture(self, render_texture):
            return None

        def is_window_ready(self):
            return self.window_ready

    return QuietRl()
