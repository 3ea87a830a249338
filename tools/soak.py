"""Soak on real raylib: many rounds of create, fill, copy, blit, kill and drop.

Resident memory is read after a warm-up and again at the end; the same rounds
through the binding alone give the baseline. The modules may add no more than
a small fixed amount: what they remember of unloaded targets must go with the
objects, though the GL driver hands out a fresh id for every target.

    tools/soak.sh [--rounds N] [--warmup N] [--limit-kib K]
"""
import argparse
import gc
import os
import sys


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=30000)
    ap.add_argument("--warmup", type=int, default=3000)
    ap.add_argument("--limit-kib", type=int, default=2048,
                    help="allowed growth beyond the binding-only run's")
    args = ap.parse_args()

    import pyray
    import quba_ui.core.modules as md
    from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
    from quba_ui.fast.qbvector2.qbvector2 import QbVector2
    from quba_ui.fast.raylib import quba_raylib as qr

    pyray.set_trace_log_level(pyray.LOG_NONE)
    pyray.init_window(64, 64, "soak")
    qr.init_raylib_pointers(md.raylib_function_addresses())
    size = QbVector2(8, 8)

    def ours(n):
        for _ in range(n):
            a = QbRenderTexture(size)
            a.fill((10, 20, 30, 255))
            b = a.copy()
            b.blit(a, (1, 1))
            a.kill()
            del a, b

    def binding_only(n):
        for _ in range(n):
            a = pyray.load_render_texture(8, 8)
            pyray.begin_texture_mode(a)
            pyray.clear_background((10, 20, 30, 255))
            pyray.end_texture_mode()
            b = pyray.load_render_texture(8, 8)
            pyray.begin_texture_mode(b)
            pyray.draw_texture_rec(a.texture, (0, 0, 8, -8), (0, 0), pyray.WHITE)
            pyray.draw_texture_rec(a.texture, (0, 0, 8, -8), (1, 1), pyray.WHITE)
            pyray.end_texture_mode()
            pyray.unload_render_texture(a)
            pyray.unload_render_texture(b)

    def grow(run):
        run(args.warmup)
        gc.collect()
        before = rss_kib()
        run(args.rounds)
        gc.collect()
        return rss_kib() - before

    base = grow(binding_only)
    mine = grow(ours)
    pyray.close_window()
    per_round = (mine - base) * 1024 / args.rounds
    print(f"soak: {args.rounds} rounds after {args.warmup} warm-up: binding alone +{base} KiB, "
          f"through the modules +{mine} KiB ({per_round:+.1f} B/round beyond the binding)")
    if mine - base > args.limit_kib:
        print(f"soak: FAILED, growth beyond the binding's exceeds {args.limit_kib} KiB", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
