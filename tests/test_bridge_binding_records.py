"""The raylib binding's own records (cffi data objects) read from their memory:
raylib receives exactly what the attribute reads give, for every kind of record
the binding hands out; a layout check that fails, or a binding that cannot be
reached, leaves the attribute path in place."""
import pyray
import pytest
import rlrec
from raylib import ffi
from rlrec import BindingRenderTexture, BindingTexture, Call, Shader

import quba_ui.core.modules as md
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as q

from bridge_support import raylib, tb_entries  # noqa: F401  (raylib: autouse)
from support import run_python


@pytest.fixture(autouse=True)
def binding(monkeypatch):
    # the bridge finds the binding's ffi through the package service
    monkeypatch.setattr(md, "rl", pyray)


def texture_mirror(t):
    """A plain object with the values the attribute reads give."""
    return BindingTexture(t.id, t.width, t.height, t.mipmaps, t.format)


def target_mirror(rt):
    return BindingRenderTexture(rt.id, texture_mirror(rt.texture), texture_mirror(rt.depth))


class PlainShader:
    def __init__(self, s):
        self.id, self.locs = s.id, int(ffi.cast("uintptr_t", s.locs))


TEXTURE_CALLS = {
    "rec": lambda t: q.draw_texture_rec(t, (0, 0, 8, 8), (1, 2), (1, 2, 3, 4)),
    "rec_ez": lambda t: q.draw_texture_rec_ez(t, (0, 0, 8, 8), (1, 2)),
    "vec": lambda t: q.draw_texture_vec(t, (1, 2), (1, 2, 3, 4), True),
    "vec_ez": lambda t: q.draw_texture_vec_ez(t, (1, 2), False),
    "qbvec": lambda t: q.draw_texture_qbvec(t, QbVector2(1, 2), QbRect(1, 2, 3, 4), True),
    "qbvec_ez": lambda t: q.draw_texture_qbvec_ez(t, QbVector2(1, 2), False),
    "pro": lambda t: q.draw_texture_pro(t, (0, 0, 8, 8), (1, 2, 3, 4), (0, 0), 45, (1, 2, 3)),
}

SHADER_CALLS = {
    "begin": lambda s: q.begin_shader_mode(s),
    "location": lambda s: q.get_shader_location(s, "u"),
    "value": lambda s: q.set_shader_value(s, 1, (1, 2), 5),
    "vec2_tuple": lambda s: q.set_shader_value_vec2_tuple(s, 1, (0.5, 2)),
    "vec4_tuple": lambda s: q.set_shader_value_vec4_tuple(s, 1, (1, 2, 3, 4)),
    "vec2_qbvec": lambda s: q.set_shader_value_vec2_qbvec(s, 1, QbVector2(1, 2)),
    "float": lambda s: q.set_shader_value_float(s, 1, 0.25),
}

TEX = [0x89ABCDEF, 64, 32, 1, 7]
EXTREME = [0xFFFFFFFF, -(2**31), 2**31 - 1, 0, -1]
TARGET = [5, [101, 64, 32, 1, 7], [201, 64, 32, 1, 19]]


def owned(values, decl="Texture2D *"):
    p = ffi.new(decl, values)
    return p[0], p


# (name, maker): maker() -> (record or pointer, what keeps its memory alive)
TEXTURES = [
    ("owned", lambda: owned(TEX)),
    ("owned-extremes", lambda: owned(EXTREME)),
    ("owned-cubemap-alias", lambda: owned(TEX, "TextureCubemap *")),
    ("owning-pointer", lambda: (lambda p: (p, p))(ffi.new("Texture2D *", TEX))),
    ("addressof", lambda: (lambda r, p: (ffi.addressof(r), p))(*owned(TEX))),
    ("cast-pointer", lambda: (lambda p: (ffi.cast("Texture *", p), p))(ffi.new("Texture *", TEX))),
    ("member-texture", lambda: (lambda r, p: (r.texture, p))(*owned(TARGET, "RenderTexture2D *"))),
    ("member-depth", lambda: (lambda r, p: (r.depth, p))(*owned(TARGET, "RenderTexture2D *"))),
    ("member-through-pointer", lambda: (lambda p: (p.texture, p))(ffi.new("RenderTexture2D *", TARGET))),
]

TARGETS = [
    ("owned", lambda: owned(TARGET, "RenderTexture2D *")),
    ("owning-pointer", lambda: (lambda p: (p, p))(ffi.new("RenderTexture *", TARGET))),
    ("addressof", lambda: (lambda r, p: (ffi.addressof(r), p))(*owned(TARGET, "RenderTexture2D *"))),
]


SHADERS = [
    ("owned", lambda: owned([0x80000007, ffi.cast("int *", 0x1000)], "Shader *")),
    ("owning-pointer", lambda: (lambda p: (p, p))(ffi.new("Shader *", [7, ffi.cast("int *", 0x2000)]))),
    ("null-locs", lambda: (lambda p: (p[0], p))(ffi.new("Shader *", [0, ffi.NULL]))),
]


def calls_for(call, obj):
    rlrec.reset()
    call(obj)
    return rlrec.calls()


def assert_same_as_attribute_path(calls, make, mirror):
    for name, call in calls.items():
        obj, keep = make()
        got = calls_for(call, obj)
        want = calls_for(call, mirror(obj))
        assert got == want, name
        assert len(got) == 1, name
        del keep


# ---- equal to the attribute path --------------------------------------------------------

@pytest.mark.parametrize("make", [t[1] for t in TEXTURES], ids=[t[0] for t in TEXTURES])
def test_texture_records_reach_raylib_as_their_attributes_say(make):
    assert_same_as_attribute_path(TEXTURE_CALLS, make, texture_mirror)
    obj, keep = make()
    q.draw_texture_rec(obj, (0, 0, 1, 1), (0, 0), (0, 0, 0))
    assert rlrec.calls()[-1].args[0] == rlrec.record_of(obj)


@pytest.mark.parametrize("make", [t[1] for t in TARGETS], ids=[t[0] for t in TARGETS])
def test_render_texture_records_reach_raylib_as_their_attributes_say(make):
    assert_same_as_attribute_path({"begin": q.begin_texture_mode}, make, target_mirror)
    obj, keep = make()
    q.begin_texture_mode(obj)
    assert rlrec.calls()[-1].args[0] == rlrec.record_of(obj)


@pytest.mark.parametrize("make", [s[1] for s in SHADERS], ids=[s[0] for s in SHADERS])
def test_binding_shaders_are_taken_as_they_are(make):
    # their `locs` is a pointer object that int() refuses: only the record's
    # memory gives the address
    assert_same_as_attribute_path(SHADER_CALLS, make, PlainShader)
    obj, keep = make()
    q.begin_shader_mode(obj)
    assert rlrec.calls()[-1] == Call("BeginShaderMode", (Shader(obj.id, int(ffi.cast("uintptr_t", obj.locs))),))


@pytest.mark.parametrize("decl, call, entries", [
    ("Texture *", TEXTURE_CALLS["rec"], ["draw_texture_rec", "draw_texture_rec", "c_draw_texture_rec",
                                         "_get_c_texture"]),
    ("RenderTexture *", q.begin_texture_mode, ["begin_texture_mode", "begin_texture_mode",
                                               "_get_c_render_texture"]),
    ("Shader *", SHADER_CALLS["begin"], ["begin_shader_mode", "_get_c_shader"]),
])
def test_null_pointer_to_a_record_is_refused(decl, call, entries):
    # (the attribute read of cffi itself would dereference it)
    with pytest.raises(RuntimeError) as ei:
        call(ffi.cast(decl, 0))
    assert str(ei.value) == f"cannot dereference null pointer from cdata 'struct {decl}'"
    assert tb_entries(ei) == entries
    assert rlrec.calls() == []


# ---- what keeps the attribute path ---------------------------------------------------------

def other_ffi():
    import cffi
    other = cffi.FFI()
    other.cdef("typedef struct Texture { unsigned int id; int width, height, mipmaps, format; } Texture;"
               "typedef struct Shader { unsigned int id; int *locs; } Shader;")
    return other


def test_records_of_another_ffi_are_read_by_attribute():
    other = other_ffi()
    t = other.new("Texture *", TEX)[0]
    TEXTURE_CALLS["rec"](t)
    assert rlrec.calls()[0].args[0] == rlrec.Texture2D(*TEX)
    s = other.new("Shader *", [7, other.cast("int *", 0x1000)])
    with pytest.raises(TypeError, match="int\\(\\) not supported on cdata 'int \\*'"):
        q.begin_shader_mode(s)


@pytest.mark.parametrize("obj, exc", [
    (ffi.new("Texture2D[1]"), AttributeError),           # an array of records
    (ffi.new("Rectangle *")[0], AttributeError),         # another record
    (ffi.new("Texture2D **"), AttributeError),           # a pointer to a pointer
])
def test_other_binding_objects_fail_as_their_attribute_reads_do(obj, exc):
    with pytest.raises(exc) as direct:
        TEXTURE_CALLS["rec"](obj)
    with pytest.raises(exc) as by_hand:
        obj.id, obj.width, obj.height, obj.mipmaps, obj.format
    assert str(direct.value) == str(by_hand.value)
    assert rlrec.calls() == []


# ---- records raylib itself made, on real raylib ---------------------------------------------

@pytest.fixture
def loaded(raylib_window, tmp_path):
    """Records returned by value by the binding: textures, a render target and its
    members, a shader; unloaded afterwards."""
    rl = raylib_window
    img = rl.gen_image_color(6, 3, rl.Color(1, 2, 3, 255))
    path = str(tmp_path / "t.png")
    assert rl.export_image(img, path)
    tex_img, tex_file = rl.load_texture_from_image(img), rl.load_texture(path)
    rl.unload_image(img)
    target = rl.load_render_texture(5, 4)
    shader = rl.load_shader_from_memory(ffi.NULL, "#version 330\nuniform float u;\nout vec4 c;\n"
                                        "void main() { c = vec4(u); }\n")
    yield {"texture-from-image": tex_img, "texture-from-file": tex_file, "target": target,
           "target-texture": target.texture, "target-depth": target.depth, "shader": shader}
    rl.unload_shader(shader)
    rl.unload_render_texture(target)
    rl.unload_texture(tex_file)
    rl.unload_texture(tex_img)


def test_records_returned_by_raylib(loaded):
    q.init_raylib_pointers(rlrec.addresses())
    for name in ("texture-from-image", "texture-from-file", "target-texture", "target-depth"):
        obj = loaded[name]
        assert obj.id != 0, name
        assert_same_as_attribute_path(TEXTURE_CALLS, lambda: (obj, None), texture_mirror)
    assert_same_as_attribute_path({"begin": q.begin_texture_mode}, lambda: (loaded["target"], None), target_mirror)
    shader = loaded["shader"]
    assert shader.locs != ffi.NULL
    assert_same_as_attribute_path(SHADER_CALLS, lambda: (shader, None), PlainShader)


def test_binding_shader_location_on_real_raylib(loaded):
    q.init_raylib_pointers(md.raylib_function_addresses())
    shader = loaded["shader"]
    assert q.get_shader_location(shader, "u") == pyray.get_shader_location(shader, "u") != -1


# ---- verification, in fresh interpreters --------------------------------------------------

CHECK = r'''
import types
import pyray, rlrec
from raylib import ffi as real
import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as q
from rlrec import BindingTexture, BindingRenderTexture

LIE = {lie!r}

class Lying:
    """The binding's ffi, untrue in one respect."""
    def __getattr__(self, name):
        return getattr(real, name)
    def sizeof(self, t):
        return real.sizeof(t) + (4 if LIE == "size" else 0)
    def typeof(self, name):
        if LIE == "alias" and name == "Texture2D":
            return real.typeof("Rectangle")
        if LIE == "fields" and name.startswith("Shader"):
            return real.typeof(name.replace("Shader", "Vector4"))  # as large, other fields
        return real.typeof(name)
    def addressof(self, obj, *a):
        p = real.addressof(obj, *a)
        return real.cast(real.typeof(p), real.cast("char *", p) + 4) if LIE == "address" else p
    def new(self, decl, init=None):
        p = real.new(decl, init)
        if LIE == "bytes":
            real.cast("unsigned char *", p)[1] ^= 1
        return p

md.rl = types.SimpleNamespace(ffi=Lying()) if LIE != "unreachable" else rlrec.RecordingRl()
q.init_raylib_pointers(rlrec.addresses())
p = real.new("RenderTexture2D *", [5, [101, 64, 32, 1, 7], [201, 64, 32, 1, 19]])
sh = real.new("Shader *", [7, real.cast("int *", 0x1000)])

def shader_taken():
    try:
        q.begin_shader_mode(sh)
        return True
    except TypeError as e:
        assert str(e) == "int() not supported on cdata 'int *'", e
        return False

def same(call, obj, mirror):
    rlrec.reset(); call(obj); got = rlrec.calls()
    rlrec.reset(); call(mirror); want = rlrec.calls()
    assert got == want and len(got) == 1, (got, want)

def check_results():
    t = p[0].texture
    mirror = BindingTexture(t.id, t.width, t.height, t.mipmaps, t.format)
    for obj in (t, p[0].depth, p.texture):
        same(lambda o: q.draw_texture_vec(o, (1, 2), (3, 4, 5), True), obj,
             BindingTexture(obj.id, obj.width, obj.height, obj.mipmaps, obj.format))
    d = p[0].depth
    same(q.begin_texture_mode, p[0], BindingRenderTexture(5, mirror, BindingTexture(d.id, d.width, d.height,
                                                                                      d.mipmaps, d.format)))

check_results()
first = shader_taken()
md.rl = pyray  # the true binding from now on
check_results()
print(first, shader_taken())
'''


@pytest.mark.parametrize("lie, first, later", [
    (None, True, True),                  # the checks hold: direct reads
    ("size", False, False),              # a failed check turns them off for good
    ("alias", False, False),
    ("fields", False, False),
    ("address", False, False),
    ("bytes", False, False),
    ("unreachable", False, True),        # no binding yet: asked again at the next record
])
def test_verification(lie, first, later):
    out = run_python(CHECK.format(lie=lie)).stdout.split()
    assert out[-2:] == [str(first), str(later)]

