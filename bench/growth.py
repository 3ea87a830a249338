"""What one more render target costs with many alive: targets made and kept
loaded, from 1,000 to 1,000,000 alive (a binding that keeps nothing,
so the figures are the modules' own). The ownership records must cost an
amortised constant per target: the time per new target stays flat however
many are alive, and the records' memory grows in few steps (a doubling
array, not one element at a time).

    tools/bench.sh growth [--alive N ...]
"""
from __future__ import annotations

import argparse
import gc
import statistics
import sys
import time


class Texture:
    __slots__ = ("id", "width", "height")

    def __init__(self, i):
        self.id, self.width, self.height = i, 4, 4


class Target:
    __slots__ = ("id", "texture", "depth", "__weakref__")

    def __init__(self, i):
        self.id, self.texture, self.depth = i, Texture(i), Texture(i)


class Binding:
    """Fresh ids, nothing kept."""

    def __init__(self):
        self.next = 0

    def load_render_texture(self, width, height):
        self.next += 1
        return Target(self.next)

    def unload_render_texture(self, rt):
        pass

    def is_window_ready(self):
        return True


def grow(alive, cls, size, n):
    """ns per target made (and kept) while the alive count grows to n: the
    records' growth steps fall inside, amortised as they are in use."""
    start = len(alive)
    t0 = time.perf_counter_ns()
    while len(alive) < n:
        alive.append(cls(size))
    return (time.perf_counter_ns() - t0) / (n - start)


def remaps(what, n):
    """mremap calls of a fresh interpreter that makes n targets (or list items)
    and keeps them, by strace; None without strace."""
    import shutil
    import subprocess
    if not shutil.which("strace"):
        return None
    out = subprocess.run(["strace", "-f", "-c", "-e", "trace=mremap", sys.executable, __file__, "--only", what,
                          str(n)], capture_output=True, text=True, check=True).stderr
    counts = [line.split() for line in out.splitlines() if line.strip().endswith("mremap")]
    return int(counts[0][3]) if counts else 0


def only(what, n):
    import quba_ui.core.modules as md
    from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
    from quba_ui.fast.qbvector2.qbvector2 import QbVector2
    md.rl = Binding()
    size = QbVector2(4, 4)
    kept = []
    for _ in range(n):
        kept.append(QbRenderTexture(size) if what == "targets" else Target(0))


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--alive", type=int, nargs="*", default=[1_000, 10_000, 100_000, 1_000_000])
    ap.add_argument("--only", nargs=2, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.only:
        return only(args.only[0], int(args.only[1])) or 0

    import quba_ui.core.modules as md
    from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
    from quba_ui.fast.qbvector2.qbvector2 import QbVector2

    md.rl = Binding()
    size = QbVector2(4, 4)
    gc.disable()  # the collector's passes over a million objects are not the records' cost
    alive, rows = [], []
    previous = 0
    for n in sorted(args.alive):
        rows.append((previous, n, grow(alive, QbRenderTexture, size, n)))
        previous = n
    first = rows[0][2]
    print(f"CPython {sys.version_info[0]}.{sys.version_info[1]}: render targets made and kept alive")
    print("| targets alive | ns per new target | / first row |")
    print("|---|---|---|")
    for lo, hi, ns in rows:
        print(f"| {lo:,} to {hi:,} | {ns:.0f} | {ns / first:.2f}x |")
    worst = max(ns for _, _, ns in rows) / first
    print(f"\nflat within {worst:.2f}x up to {rows[-1][1]:,} alive")
    n = 200_000
    targets, items = remaps("targets", n), remaps("list", n)
    if targets is not None:
        print(f"mremap calls while {n:,} targets are made and kept: {targets} "
              f"(binding objects alone, kept in a list: {items})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
