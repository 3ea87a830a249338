"""Frame-level benchmark on real raylib: 10,000 small textured quads per frame,
drawn through the bridge, through the raylib binding and by a C loop of the
same DrawTextureRec calls. Each round draws one frame per path, the order
rotated from round to round; the figures are medians over rounds of per-round
differences and ratios (path - C loop, binding / bridge), so drift of the
machine between rounds cancels, with the median frame times beside them.
Needs a display (tools/bench.sh frame runs it under Xvfb).

    tools/bench.sh frame [--frames N] [--quads N]
"""
from __future__ import annotations

import argparse
import statistics
import sys
import time


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--frames", type=int, default=60, help="rounds (one frame per path each)")
    ap.add_argument("--quads", type=int, default=10_000)
    args = ap.parse_args()

    import pyray as rl
    import qbbench
    import quba_ui.core.modules as md
    from quba_ui.fast.raylib import quba_raylib as qr

    rl.set_trace_log_level(rl.TraceLogLevel.LOG_WARNING)
    rl.init_window(800, 600, "quba_ui frame benchmark")
    if not rl.is_window_ready():
        print("no window (no display?)", file=sys.stderr)
        return 1
    addresses = md.raylib_function_addresses()
    qr.init_raylib_pointers(addresses)

    img = rl.gen_image_color(8, 8, rl.Color(200, 100, 50, 255))
    tex = rl.load_texture_from_image(img)  # the binding's record, returned by value
    rl.unload_image(img)
    n, columns, step = args.quads, 100, 8
    src, tint = (0, 0, tex.width, tex.height), (255, 255, 255, 255)
    positions = [((i % columns) * step, (i // columns) * step) for i in range(n)]
    background = (30, 30, 30, 255)
    record = (tex.id, tex.width, tex.height, tex.mipmaps, tex.format)
    draw_rec = addresses["DrawTextureRec"]

    def bridge():
        draw = qr.draw_texture_rec
        for pos in positions:
            draw(tex, src, pos, tint)

    def binding():
        draw = rl.draw_texture_rec
        for pos in positions:
            draw(tex, src, pos, tint)

    def c_loop():
        qbbench.draw_grid(draw_rec, record, n, columns, step)

    paths = {"bridge": bridge, "binding": binding, "C loop": c_loop}

    def frame(body):
        t0 = time.perf_counter()
        qr.begin_drawing()
        qr.clear_background(background)
        body()
        qr.end_drawing()
        return time.perf_counter() - t0

    for body in paths.values():  # warm-up
        for _ in range(5):
            frame(body)
    times = {name: [] for name in paths}
    order = list(paths.items())
    for i in range(args.frames):
        for name, body in order[i % 3:] + order[:i % 3]:  # rotate who goes first
            times[name].append(frame(body))
    rl.unload_texture(tex)
    rl.close_window()

    med = statistics.median
    c_loop = times["C loop"]
    print(f"{n:,} textured {tex.width}x{tex.height} quads per frame; {args.frames} rounds, each one frame per "
          f"path in rotated order; medians over rounds:")
    print()
    print("| path | ms per frame | path - C loop, ms per frame | path - C loop, us per call |")
    print("|---|---|---|---|")
    for name, ts in times.items():
        if name == "C loop":
            print(f"| {name} | {med(ts) * 1e3:.2f} | - | - |")
            continue
        above = med([t - c for t, c in zip(ts, c_loop)])
        print(f"| {name} | {med(ts) * 1e3:.2f} | {above * 1e3:.2f} | {above * 1e6 / n:.3f} |")
    print()
    ratio = med([b / q for b, q in zip(times["binding"], times["bridge"])])
    print("| ratio, median over rounds | value |")
    print("|---|---|")
    print(f"| binding / bridge, frame time | {ratio:.2f}x |")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
