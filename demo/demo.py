"""The project's main job: composes a scene on real raylib through the native
modules only, draws it to the window, saves the frame as a PNG and prints a
summary with per-call timings next to the same calls made with pyray.

The scene is a 4 x 2 grid of panels (left to right, top to bottom):

  checker   a board cleared and filled with fast_blit inside one `with` block
  flips     the glyph blitted with flip=True (upright) and flip=False (mirrored)
  tints     tuple tints through blit, a QbRect tint through qbblit
  blends    a copy() of the board under translucent squares in four blend modes
  copies    a column copied with copy() and with copy(False)
  rotation  draw_texture_pro at 0, 90, 180 and 270 degrees, scaled to 40 px
  shader    a copy() of the flips panel drawn to the screen in shader mode,
            its uniforms set through QbShader
  swatches  qbblit at QbVector2 positions with QbRect colours

Layout, palette and the composed scene are memoised in a Cache: the scene is
built once, however many frames run.
"""
import argparse
import os
import pathlib
import sys
import timeit

from raylib import ffi

import quba_ui.core.modules as md
from quba_ui.core.enums import CacheType
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qubacache.qubacache import Cache
from quba_ui.fast.raylib import quba_raylib as qr

CELL, GAP, COLS, ROWS = 96, 16, 4, 2
WIDTH = COLS * CELL + (COLS + 1) * GAP
HEIGHT = ROWS * CELL + (ROWS + 1) * GAP
PANELS = ("checker", "flips", "tints", "blends", "copies", "rotation", "shader", "swatches")
GLYPH = 48
WHITE = (255, 255, 255)

# u_mul scales the colour, u_add lifts it: a duotone look.
FRAGMENT_SHADER = """#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform vec4 u_mul;
uniform float u_add;
void main() {
    vec4 texel = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
    float grey = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    finalColor = vec4(vec3(grey) * u_mul.rgb + vec3(u_add), texel.a);
}
"""
SHADER_MUL = (0.45, 0.8, 1.0, 1.0)
SHADER_ADD = 0.12


def make_palette():
    return {
        "screen": (18, 20, 26),
        "scene": (30, 33, 42),
        "panel": (46, 52, 64),
        "dark": (36, 40, 52),
        "light": (200, 205, 214),
        "gold": (242, 190, 60),
        "coral": (238, 98, 86),
        "teal": (64, 190, 176),
        "blob": (255, 140, 0, 150),
    }


def compute_layout():
    """Top-left corner of each panel, row by row."""
    return {name: (GAP + (i % COLS) * (CELL + GAP), GAP + (i // COLS) * (CELL + GAP))
            for i, name in enumerate(PANELS)}


def solid(width, height, color):
    rt = QbRenderTexture(QbVector2(width, height))
    rt.clear(color)
    return rt


def make_glyph(pal):
    """An 'F' of three bars: it looks different under every flip and rotation."""
    glyph = solid(GLYPH, GLYPH, (0, 0, 0, 0))
    glyph.blit(solid(10, 40, pal["gold"]), (10, 4))
    glyph.blit(solid(30, 10, pal["coral"]), (10, 4))
    glyph.blit(solid(20, 8, pal["teal"]), (10, 22))
    return glyph


def make_checker(pal, size=CELL, cell=16):
    board = solid(size, size, pal["dark"])
    tile = solid(cell, cell, pal["light"])
    with board:  # one target switch for all the fast blits
        for row in range(size // cell):
            for col in range(row % 2, size // cell, 2):
                board.fast_blit(tile, (col * cell, row * cell))
    return board


def build_scene(cache, counter):
    counter["builds"] += 1
    pal = cache.get_or_set_val(CacheType.COLOR, make_palette())
    layout = cache.get_or_exec(CacheType.LAYOUT, compute_layout)
    blend = md.rl.BlendMode
    glyph = make_glyph(pal)
    panels = {}

    panels["checker"] = make_checker(pal)

    flips = solid(CELL, CELL, pal["panel"])
    flips.blit(glyph, (0, 24))               # flip=True: upright
    flips.blit(glyph, (48, 24), flip=False)  # stored bottom-up, so mirrored
    panels["flips"] = flips

    tints = solid(CELL, CELL, pal["panel"])
    tints.blit(glyph, (0, 0), color=WHITE)
    tints.blit(glyph, (48, 0), color=(255, 110, 110))
    tints.blit(glyph, (0, 48), color=(120, 255, 140))
    tints.qbblit(glyph, QbVector2(48, 48), 0, True, QbRect(120, 170, 255, 255))
    panels["tints"] = tints

    blends = panels["checker"].copy()
    blob = solid(32, 32, pal["blob"])
    for mode, pos in ((blend.BLEND_ALPHA, (8, 8)), (blend.BLEND_ADDITIVE, (56, 8)),
                      (blend.BLEND_MULTIPLIED, (8, 56)), (blend.BLEND_ADD_COLORS, (56, 56))):
        blends.blit(blob, pos, int(mode))
    panels["blends"] = blends

    column = solid(GLYPH, CELL, pal["dark"])
    column.blit(glyph, (0, 0))
    column.blit(glyph, (0, 48), color=(255, 110, 110))
    copies = solid(CELL, CELL, pal["panel"])
    copies.blit(column.copy(), (0, 0))
    copies.blit(column.copy(False), (48, 0))
    panels["copies"] = copies

    rotation = solid(CELL, CELL, pal["panel"])
    with rotation:
        for k, angle in enumerate((0.0, 90.0, 180.0, 270.0)):
            cx, cy = 24 + 48 * (k % 2), 24 + 48 * (k // 2)
            qr.draw_texture_pro(glyph.texture, (0, 0, GLYPH, -GLYPH), (cx, cy, 40, 40), (20, 20),
                                angle, WHITE)
    panels["rotation"] = rotation

    shader_src = flips.copy()

    swatches = solid(CELL, CELL, pal["panel"])
    chip = solid(18, 18, WHITE)
    for i in range(4):
        for j in range(4):
            swatches.qbblit(chip, QbVector2(5 + 22 * i, 5 + 22 * j), 0, True,
                            QbRect(60 + 60 * i, 60 + 60 * j, 220 - 50 * i, 255))
    panels["swatches"] = swatches

    scene = solid(WIDTH, HEIGHT, pal["scene"])
    for name, panel in panels.items():
        scene.blit(panel, layout[name])
    return {"scene": scene, "shader_src": shader_src}


def load_shader():
    shader = md.rl.load_shader_from_memory(ffi.NULL, FRAGMENT_SHADER)
    if not md.rl.is_shader_valid(shader):
        raise RuntimeError("the demo's fragment shader did not compile")
    qb = QbShader(shader.id, int(ffi.cast("uintptr_t", shader.locs)))
    return shader, qb


def draw_frame(cache, counter, qshader, locs, out=None):
    built = cache.get_or_exec(CacheType.RENDER_TEXTURE, lambda: build_scene(cache, counter))
    layout = cache.get_or_exec(CacheType.LAYOUT, compute_layout)
    pal = cache.COLOR  # member-name access: filled while the scene was built
    qr.begin_drawing()
    qr.clear_background(pal["screen"])
    qr.draw_texture_qbvec(built["scene"].texture, QbVector2(0, 0), QbRect(255, 255, 255, 255), True)
    qr.set_qbshader_value_vec4_tuple(qshader, locs["u_mul"], SHADER_MUL)
    qr.set_qbshader_value_float(qshader, locs["u_add"], SHADER_ADD)
    qr.begin_shader_mode(qshader)
    qr.draw_texture_vec(built["shader_src"].texture, layout["shader"], WHITE, True)
    qr.end_shader_mode()
    if out is not None:
        md.rl.rl_draw_render_batch_active()  # the screen read sees only flushed draws
        image = md.rl.load_image_from_screen()
        try:
            if not md.rl.export_image(image, str(out)):
                raise RuntimeError(f"raylib could not write {out}")
        finally:
            md.rl.unload_image(image)
    qr.end_drawing()


class PyCache:
    """The memoising getter written in Python, for the timing table."""

    def __init__(self):
        self.cache = {member: None for member in CacheType}

    def get_or_set_val(self, key, value):
        if self.cache[key] is None:
            self.cache[key] = value
        return self.cache[key]


def time_calls(calls, shader, qshader, locs):
    """(label, ns per native call, ns per pyray call) for a few calls."""
    rl = md.rl
    scratch = QbRenderTexture(QbVector2(64, 64))
    src = QbRenderTexture(QbVector2(16, 16))
    src.clear((90, 160, 220))
    tex = src.texture
    native_cache, py_cache = Cache(), PyCache()
    native_cache.set(CacheType.FONT, 1)
    py_cache.cache[CacheType.FONT] = 1
    float_ptr = ffi.new("float *", 0.5)
    loc = locs["u_add"]

    def pyray_blit():
        rl.begin_blend_mode(0)
        rl.begin_texture_mode(scratch.render_texture)
        rl.draw_texture_rec(tex, (0, 0, 16, -16), (4, 4), (255, 255, 255, 255))
        rl.end_texture_mode()
        rl.end_blend_mode()

    rows = [
        ("clear_background", lambda: qr.clear_background((10, 20, 30)),
         lambda: rl.clear_background((10, 20, 30, 255))),
        ("draw_texture_vec / draw_texture_rec", lambda: qr.draw_texture_vec(tex, (4, 4), WHITE, True),
         lambda: rl.draw_texture_rec(tex, (0, 0, 16, -16), (4, 4), (255, 255, 255, 255))),
        ("draw_texture_pro", lambda: qr.draw_texture_pro(tex, (0, 0, 16, -16), (8, 8, 16, 16), (8, 8), 90.0, WHITE),
         lambda: rl.draw_texture_pro(tex, (0, 0, 16, -16), (8, 8, 16, 16), (8, 8), 90.0, (255, 255, 255, 255))),
        ("set_qbshader_value_float / set_shader_value", lambda: qr.set_qbshader_value_float(qshader, loc, 0.5),
         lambda: rl.set_shader_value(shader, loc, float_ptr, rl.ShaderUniformDataType.SHADER_UNIFORM_FLOAT)),
        ("Cache.get_or_set_val / Python class", lambda: native_cache.get_or_set_val(CacheType.FONT, 2),
         lambda: py_cache.get_or_set_val(CacheType.FONT, 2)),
    ]
    results = []
    with scratch:  # the draws land in a scratch target, not in the saved frame
        for label, native, pyray in rows:
            results.append((label, *best_ns(native, pyray, calls)))
    # a checked blit switches targets itself, so it runs outside the block
    results.append(("QbRenderTexture.blit / 5 pyray calls",
                    *best_ns(lambda: scratch.blit(src, (4, 4)), pyray_blit, max(1, calls // 10))))
    return results


def best_ns(native, pyray, number, repeat=5):
    """Best ns per call of each, measured in alternation after one warm-up run,
    so that a busy machine or the GL driver's own warm-up hits both alike."""
    best = [float("inf"), float("inf")]
    for round_ in range(repeat + 1):
        for i, func in enumerate((native, pyray)):
            seconds = timeit.timeit(func, number=number)
            if round_:
                best[i] = min(best[i], seconds / number * 1e9)
    return best


def print_summary(args, counter, cache, timings):
    print(f"scene: {WIDTH}x{HEIGHT} px, panels: {', '.join(PANELS)}")
    print(f"ran {args.frames} frames; the scene was built {counter['builds']} time(s), "
          f"then served by Cache.get_or_exec")
    print(f"cache keys filled: {sorted(k.name for k, v in cache.cache.items() if v is not None)}")
    print(f"wrote {args.out}")
    if timings:
        print(f"\nper call, best of 5 (ns)  {'quba_ui':>9}  {'pyray':>9}  {'pyray/quba_ui':>13}")
        for label, native, pyray in timings:
            print(f"{label:<44} {native:9.0f}  {pyray:9.0f}  {pyray / native:12.1f}x")
        print("(the blit row is mostly the GL driver's work on the target switch, which both paths pay)")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--frames", type=int, default=3, help="frames to draw (the last is saved)")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("out/scene.png"),
                        help="where the PNG of the last frame goes (default out/scene.png)")
    parser.add_argument("--timing-calls", type=int, default=2000,
                        help="calls per timing run; 0 skips the timings")
    args = parser.parse_args()
    if args.frames < 1:
        parser.error("--frames must be at least 1")
    args.out.parent.mkdir(parents=True, exist_ok=True)

    rl = md.rl
    rl.set_trace_log_level(rl.TraceLogLevel.LOG_WARNING)
    rl.init_window(WIDTH, HEIGHT, "quba_ui native demo")
    if not rl.is_window_ready():
        # raylib goes on without a window and crashes at its first GPU call
        display = os.environ.get("DISPLAY")
        where = f"DISPLAY={display} names no X server that answers" if display else "no display was found"
        print(f"demo: the window did not open ({where}). Unset DISPLAY to draw on a virtual display "
              "(tools/demo.sh starts one under xvfb-run), or point DISPLAY at a running X server.",
              file=sys.stderr)
        return 2
    cache = Cache()
    shader = None
    try:
        qr.init_raylib_pointers(md.raylib_function_addresses())
        shader, qshader = load_shader()
        locs = {name: qr.get_qbshader_location(qshader, name) for name in ("u_mul", "u_add")}
        counter = {"builds": 0}
        for frame in range(args.frames):
            draw_frame(cache, counter, qshader, locs, args.out if frame == args.frames - 1 else None)
        timings = time_calls(args.timing_calls, shader, qshader, locs) if args.timing_calls > 0 else []
        print_summary(args, counter, cache, timings)
    finally:
        cache.clear()  # render targets are unloaded while the window still exists
        if shader is not None:
            rl.unload_shader(shader)
        rl.close_window()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
