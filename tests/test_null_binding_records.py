"""Null cffi pointers wherever a binding record is read: every Python-visible
path and every native entry that reads the fields of a texture, render
texture or shader refuses a null pointer of any record type (of the
binding's own FFI or another one, alone or nested in a plain record) with
cffi's own RuntimeError, never reading through address 0. The table runs in
a fresh interpreter, which names the row a crash happened in, once before
and once after the bridge has verified the binding's records. Objects whose
type is only named like cffi's are plain records."""
import json

import pytest

from support import run_python

# (name, what it does with `n`, the null object). `n` sits where a record is
# read; `holder(n)` is a render texture whose field is `n`, written loaded.
PATHS = {
    # the bridge
    "draw_texture_rec": "q.draw_texture_rec(n, (0, 0, 1, 1), (1, 2), (1, 2, 3))",
    "draw_texture_rec_ez": "q.draw_texture_rec_ez(n, (0, 0, 1, 1), (1, 2))",
    "draw_texture_vec": "q.draw_texture_vec(n, (1, 2), (1, 2, 3), True)",
    "draw_texture_vec_ez": "q.draw_texture_vec_ez(n, (1, 2), False)",
    "draw_texture_qbvec": "q.draw_texture_qbvec(n, QbVector2(1, 2), QbRect(1, 2, 3, 4), True)",
    "draw_texture_qbvec_ez": "q.draw_texture_qbvec_ez(n, QbVector2(1, 2), True)",
    "draw_texture_pro": "q.draw_texture_pro(n, (0, 0, 1, 1), (1, 2, 3, 4), (0, 0), 1.0, (1, 2, 3))",
    "begin_texture_mode": "q.begin_texture_mode(n)",
    "begin_texture_mode of a holder": "q.begin_texture_mode(holder(n))",
    "begin_shader_mode": "q.begin_shader_mode(n)",
    "set_shader_value": "q.set_shader_value(n, 0, (1.0,), 0)",
    "get_shader_location": "q.get_shader_location(n, 'u')",
    "set_shader_value_vec2_qbvec": "q.set_shader_value_vec2_qbvec(n, 0, QbVector2(1, 2))",
    "set_shader_value_vec2_tuple": "q.set_shader_value_vec2_tuple(n, 0, (1, 2))",
    "set_shader_value_vec4_tuple": "q.set_shader_value_vec4_tuple(n, 0, (1, 2, 3, 4))",
    "set_shader_value_float": "q.set_shader_value_float(n, 0, 1.0)",
    # the bridge's native entries, as a sibling module calls them
    "entry c_draw_texture_rec": "sib.c_draw_texture_rec(n, (0, 0, 1, 1), (1, 2), (1, 2, 3))",
    "entry draw_texture_rec": "sib.draw_texture_rec(n, (0, 0, 1, 1), (1, 2), (1, 2, 3), 0)",
    "entry c_draw_texture_vec": "sib.c_draw_texture_vec(n, (1, 2), (1, 2, 3), 1)",
    "entry draw_texture_vec": "sib.draw_texture_vec(n, (1, 2), (1, 2, 3), 0, 0)",
    "entry c_draw_texture_qbvec": "sib.c_draw_texture_qbvec(n, QbVector2(1, 2), QbRect(1, 2, 3, 4), 1)",
    "entry c_draw_texture_pro": "sib.c_draw_texture_pro(n, (0, 0, 1, 1), (1, 2, 3, 4), (0, 0), 1.0, (1, 2, 3))",
    "entry draw_texture_pro": "sib.draw_texture_pro(n, (0, 0, 1, 1), (1, 2, 3, 4), (0, 0), 1.0, (1, 2, 3), 0)",
    "entry begin_texture_mode": "sib.begin_texture_mode(n, 0)",
    "entry c_draw_qbtexture_qbvec": "sib.c_draw_qbtexture_qbvec(holder(n), QbVector2(1, 2), QbRect(1, 2, 3, 4), 1)",
    # the render texture: its derived properties, with block, blits into it and from it
    "id": "holder(n).id",
    "texture": "holder(n).texture",
    "depth": "holder(n).depth",
    "with": "holder(n).__enter__()",
    "clear": "holder(n).clear((1, 2, 3))",
    "fill": "holder(n).fill((1, 2, 3))",
    "blit into": "holder(n).blit(target(), (0, 0))",
    "blit from": "target().blit(holder(n), (0, 0))",
    "blit from, sized": "target().blit(holder(n), (0, 0, 4, 4))",
    "fast_blit from": "target().fast_blit(holder(n), (0, 0))",
    "fast_blit from, sized": "target().fast_blit(holder(n), (0, 0, 4, 4))",
    "qbblit from": "target().qbblit(holder(n), QbVector2(0, 0))",
    "copy": "holder(n).copy()",
    "from_rl_render_texture": "QbRenderTexture.from_rl_render_texture(n)",
    # its native table, as a sibling module calls it
    "slot c_fast_blit": "slot(0)(target(), holder(n), (0, 0), 0, (1, 2, 3))",
    "slot c_fast_qbblit": "slot(2)(target(), holder(n), QbVector2(0, 0), 0, 0, QbRect(1, 2, 3, 4))",
    "slot c_clear": "slot(4)(holder(n), (1, 2, 3))",
    "slot clear": "slot(5)(holder(n), (1, 2, 3), 0)",
    "slot fill": "slot(7)(holder(n), (1, 2, 3), 0)",
    "slot c_get_texture": "take(slot(12)(holder(n)))",
}

# Paths that read no record and hand the object on as it is: they may
# succeed or fail as they like, but must not crash.
UNREAD = {
    "slot c_fast_clear": "slot(3)(holder(n), (1, 2, 3))",  # clears the current target
    "copy.copy": "copy.copy(holder(n))",
    "pickle": "pickle.dumps(holder(n))",
    "copy.deepcopy": "copy.deepcopy(holder(n))",
    "restored": "rtm.__pyx_unpickle_QbRenderTexture(QbRenderTexture, 226208704, (True, n, QbVector2(4, 4)))",
    "kill": "holder(n).kill()",
}

NULLS = {
    "RenderTexture *": "ffi.cast('RenderTexture *', 0)",
    "RenderTexture2D *": "ffi.cast('RenderTexture2D *', 0)",
    "Texture *": "ffi.cast('Texture *', 0)",
    "Texture2D *": "ffi.cast('Texture2D *', 0)",
    "Shader *": "ffi.cast('Shader *', 0)",
    "ffi.NULL": "ffi.NULL",
    "another FFI's RenderTexture *": "other.cast('RenderTexture *', 0)",
    "another FFI's Texture *": "other.cast('Texture *', 0)",
    "nested texture": "Nested(ffi.cast('Texture *', 0))",
    "nested depth": "Nested(ffi.cast('Texture2D *', 0), 'depth')",
}

SCRIPT = r"""
import copy, json, pickle, sys
import cffi
import pyray
import rlrec
from raylib import ffi
import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as q
from quba_ui.fast.qbrendertex import qb_render_tex as rtm
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
import qb_capi_consumer as sib
from rtex_support import slot
from support import take

other = cffi.FFI()
other.cdef("typedef struct Texture { unsigned int id; int width, height, mipmaps, format; } Texture;"
           "typedef struct RenderTexture { unsigned int id; Texture texture; Texture depth; } RenderTexture;")

class Nested:
    # a plain render target one of whose textures is a null pointer
    def __init__(self, null, where="texture"):
        self.id = 5
        self.texture = rlrec.BindingTexture(9, 4, 4, 1, 7)
        self.depth = rlrec.BindingTexture(10, 4, 4, 1, 19)
        setattr(self, where, null)
        self.null = null

def holder(n):
    h = QbRenderTexture.__new__(QbRenderTexture)
    h.render_texture = n
    h.loaded = True
    h.size = QbVector2(4, 4)
    return h

def target():
    return holder(rlrec.BindingRenderTexture(7, rlrec.BindingTexture(1, 4, 4, 1, 7),
                                             rlrec.BindingTexture(2, 4, 4, 1, 19)))

q.init_raylib_pointers(rlrec.addresses())
if CONFIG == "verified":
    # the bridge verifies the binding's records on the first cffi object it meets
    md.rl = pyray
    q.draw_texture_rec(ffi.new("Texture *", [1, 2, 3, 1, 7])[0], (0, 0, 1, 1), (0, 0), (1, 2, 3))
md.rl = rlrec.RecordingRl()

out = {}
for null_name, null_code in NULLS.items():
    for path, code in PATHS.items():
        print(null_name, "|", path, file=sys.stderr, flush=True)  # the last one names a crash
        n = eval(null_code)
        p = n.null if isinstance(n, Nested) else n
        cname = (other if null_name.startswith("another") else ffi).typeof(p).cname
        expected = f"cannot dereference null pointer from cdata '{cname}'"
        rlrec.reset()
        try:
            eval(code)
            got = "no error"
        except RuntimeError as e:
            got = "null" if str(e) == expected else "RuntimeError: " + str(e)
        except Exception as e:
            got = type(e).__name__ + ": " + str(e)
        drawn = [c.name for c in rlrec.calls() if c.name.startswith(("Draw", "SetShader", "BeginShader"))]
        out[f"{null_name} | {path}"] = (got, drawn)
    for path, code in UNREAD.items():
        print(null_name, "|", path, file=sys.stderr, flush=True)
        n = eval(null_code)
        try:
            eval(code)
        except Exception:
            pass
md.rl = None
print(json.dumps(out))
"""

# The rows a null nested in a plain render target is met in: where its
# texture, or the whole target, is converted.
WHOLE_TARGET = {"begin_texture_mode", "begin_texture_mode of a holder", "entry begin_texture_mode", "with",
                "clear", "fill", "blit into", "slot c_clear", "slot clear", "slot fill"}
NESTED_READS = {
    "nested depth": WHOLE_TARGET,
    "nested texture": WHOLE_TARGET | {"blit from", "blit from, sized", "fast_blit from", "fast_blit from, sized",
                                      "qbblit from", "copy", "slot c_fast_blit", "slot c_fast_qbblit",
                                      "entry c_draw_qbtexture_qbvec", "from_rl_render_texture"},
}


def sweep(config):
    code = f"CONFIG = {config!r}\nNULLS = {NULLS!r}\nPATHS = {PATHS!r}\nUNREAD = {UNREAD!r}\n" + SCRIPT
    proc = run_python(code, check=False, timeout=300)
    assert proc.returncode == 0, f"crashed at: {proc.stderr.strip().splitlines()[-1:]}\n{proc.stderr[-3000:]}"
    return json.loads(proc.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("config", ["verified", "unverified"])
def test_null_pointers_never_read_through(config):
    results = sweep(config)
    wrong = {}
    for key, (got, drawn) in results.items():
        null_name, path = key.split(" | ")
        if path not in NESTED_READS.get(null_name, PATHS):
            continue
        if got != "null" or drawn:
            wrong[key] = (got, drawn)
    assert wrong == {}


# ---- objects whose type is only named like cffi's ---------------------------------------------
# A heap type may take any name, "_cffi_backend._CDataBase" included: its
# instances are plain objects, read by attribute. Their two slots sit where a
# cffi object keeps its C type and address, and stay null when unset: read as
# cffi data, they would be a null pointer.

def named_like_cffi(name, **fields):
    attrs = {k: property(lambda self, v=v: v) for k, v in fields.items()}
    return type(name, (), dict(attrs, __slots__=("c_type", "c_data")))()


FAKE_NAMES = ["_cffi_backend._CDataBase", "_cffi_backend.__CDataOwn", "_cffi_backend.__CDataOwnGC"]


def fake_texture(name):
    return named_like_cffi(name, id=9, width=4, height=4, mipmaps=1, format=7)


def fake_target(name):
    return named_like_cffi(name, id=5, texture=fake_texture(name), depth=fake_texture(name))


def fake_shader(name):
    return named_like_cffi(name, id=3, locs=0x1000)


def plain_holder(rt):
    from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
    from quba_ui.fast.qbvector2.qbvector2 import QbVector2
    h = QbRenderTexture.__new__(QbRenderTexture)
    h.render_texture, h.loaded, h.size = rt, True, QbVector2(4, 4)
    return h


FAKE_CALLS = {
    "draw_texture_rec": (fake_texture, lambda q, o: q.draw_texture_rec(o, (0, 0, 1, 1), (1, 2), (1, 2, 3))),
    "draw_texture_vec": (fake_texture, lambda q, o: q.draw_texture_vec(o, (1, 2), (1, 2, 3), True)),
    "begin_texture_mode": (fake_target, lambda q, o: q.begin_texture_mode(o)),
    "begin_shader_mode": (fake_shader, lambda q, o: q.begin_shader_mode(o)),
    "set_shader_value_float": (fake_shader, lambda q, o: q.set_shader_value_float(o, 1, 2.0)),
    "holder id": (fake_target, lambda q, o: plain_holder(o).id),
    "holder clear": (fake_target, lambda q, o: plain_holder(o).clear((1, 2, 3))),
    "from_rl_render_texture": (fake_target, lambda q, o: __import__(
        "quba_ui.fast.qbrendertex.qb_render_tex", fromlist=["x"]).QbRenderTexture.from_rl_render_texture(o)),
}


@pytest.mark.parametrize("name", FAKE_NAMES)
@pytest.mark.parametrize("call", list(FAKE_CALLS))
def test_types_only_named_like_cffi_are_read_by_attribute(monkeypatch, name, call):
    import rlrec
    import quba_ui.core.modules as md
    from quba_ui.fast.raylib import quba_raylib as q
    monkeypatch.setattr(md, "rl", rlrec.RecordingRl())
    q.init_raylib_pointers(rlrec.addresses())
    make, run = FAKE_CALLS[call]
    fake = make(name)
    assert type(fake).__name__ == name and not hasattr(fake, "c_data")  # the slots are unset: null
    rlrec.reset()
    run(q, fake)
    got = rlrec.calls()
    rlrec.reset()
    run(q, make("Plain"))
    assert got == rlrec.calls()
