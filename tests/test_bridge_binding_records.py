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
    # a pointer `locs`, which int() refuses, gives its address
    s = other.new("Shader *", [7, other.cast("int *", 0x1000)])
    q.begin_shader_mode(s)
    assert rlrec.calls()[-1] == Call("BeginShaderMode", (Shader(7, 0x1000),))


@pytest.mark.parametrize("decl, call", [
    ("Texture *", TEXTURE_CALLS["rec"]),
    ("Shader *", SHADER_CALLS["begin"]),
])
def test_null_pointers_of_another_ffi_are_refused_before_any_field_is_read(decl, call):
    # cffi would read their fields through address 0
    other = other_ffi()
    null = other.cast(decl, 0)
    with pytest.raises(RuntimeError) as ei:
        call(null)
    assert str(ei.value) == f"cannot dereference null pointer from cdata '{other.typeof(null).cname}'"
    assert rlrec.calls() == []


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
# Attribute reads of cffi records are counted per object through the classes'
# own tp_getattro: the direct read makes none, the attribute path one per field.

CHECK = r'''
import ctypes, threading, time, types
from unittest import mock
import pyray, rlrec
from raylib import ffi as real
import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as q
from rlrec import BindingTexture, BindingRenderTexture, Call, Shader

SCENARIO, FIRST = {scenario!r}, {first!r}
TP_GETATTRO = 18 * 8

reads = []
# raw addresses throughout: converting the object would read its attributes
GETATTRO = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
keep = []
for cls in {{type(real.new("Texture *")), type(real.new("Texture *")[0]),
             type(real.new("RenderTexture *")[0].texture)}}:
    slot = ctypes.c_void_p.from_address(id(cls) + TP_GETATTRO)
    original = GETATTRO(slot.value)
    def counting(obj, name, original=original):
        reads.append(obj)
        return original(obj, name)
    hook = GETATTRO(counting)
    keep += [original, hook]
    slot.value = ctypes.cast(hook, ctypes.c_void_p).value

class Lying:
    """The binding's ffi, untrue in one respect, or raising once."""
    def __init__(self, lie):
        self.lie, self.raised = lie, False
    def __getattr__(self, name):
        return getattr(real, name)
    def raise_once(self, exc):
        if not self.raised:
            self.raised = True
            raise exc
    def sizeof(self, t):
        if self.lie == "memory":
            self.raise_once(MemoryError())
        return real.sizeof(t) + (4 if self.lie == "size" else 0)
    def typeof(self, name):
        if self.lie == "interrupt" and name == "Shader *":
            self.raise_once(KeyboardInterrupt())
        if self.lie == "reentrant" and not self.raised:
            self.raised = True
            check_call("shader", expect_direct=False)  # meanwhile: the attribute path, correct
        if self.lie == "threads" and not self.raised:
            self.raised = True
            worker = threading.Thread(target=lambda: [check_call(k) for k in ("shader", "texture", "target") * 20])
            worker.start()
            time.sleep(0.01)
            worker.join()
        if self.lie == "alias" and name == "Texture2D":
            return real.typeof("Rectangle")
        if self.lie == "fields" and name.startswith("Shader"):
            return real.typeof(name.replace("Shader", "Vector4"))  # as large, other fields
        return real.typeof(name)
    def addressof(self, obj, *a):
        p = real.addressof(obj, *a)
        return real.cast(real.typeof(p), real.cast("char *", p) + 4) if self.lie == "address" else p
    def new(self, decl, init=None):
        p = real.new(decl, init)
        if self.lie == "bytes":
            real.cast("unsigned char *", p)[1] ^= 1
        return p

class RaisingModule(types.ModuleType):
    @property
    def rl(self):
        raise RuntimeError("lazy binding failed")

if SCENARIO in ("truthful", "reentrant", "threads"):
    md.rl = types.SimpleNamespace(ffi=Lying(SCENARIO)) if SCENARIO != "truthful" else pyray
elif SCENARIO == "no-ffi":
    md.rl = rlrec.RecordingRl()
elif SCENARIO == "mock":
    md.rl = mock.MagicMock()
elif SCENARIO == "raising-rl":
    import sys
    real_md = sys.modules["quba_ui.core.modules"]
    sys.modules["quba_ui.core.modules"] = RaisingModule("quba_ui.core.modules")
else:
    md.rl = types.SimpleNamespace(ffi=Lying(SCENARIO))
q.init_raylib_pointers(rlrec.addresses())

# fresh records each call: one look may draw others while it runs
keep_alive = []
def fresh(decl, init):
    ptr = real.new(decl, init)
    keep_alive.append(ptr)
    return ptr[0]

RECORDS = {{
    "texture": (lambda: fresh("Texture *", [0x8000000A, 16, 8, 1, 7]),
                lambda o: q.draw_texture_vec(o, (1, 2), (3, 4, 5), True),
                lambda o: BindingTexture(o.id, o.width, o.height, o.mipmaps, o.format)),
    "target": (lambda: fresh("RenderTexture2D *", [5, [0x89ABCDEF, 64, 32, 1, 7], [201, 64, 32, 1, 19]]),
               q.begin_texture_mode,
               lambda o: BindingRenderTexture(o.id, *(BindingTexture(t.id, t.width, t.height, t.mipmaps, t.format)
                                                      for t in (o.texture, o.depth)))),
    "shader": (lambda: fresh("Shader *", [0x80000007, real.cast("int *", 0x1000)]), q.begin_shader_mode,
               lambda o: types.SimpleNamespace(id=o.id, locs=int(real.cast("uintptr_t", o.locs)))),
}}

def check_call(kind, expect_direct=None):
    """Calls with a record, then with a plain mirror: raylib gets the same.
    Returns whether the record was read from memory."""
    make, call, mirror = RECORDS[kind]
    obj = make()
    mirrored = mirror(obj)
    del reads[:]
    rlrec.reset()
    call(obj)
    direct = id(obj) not in reads
    got = rlrec.calls()
    rlrec.reset()
    call(mirrored)
    # the last call is this one's (a look under way may have drawn before it)
    assert got[-1:] == rlrec.calls() and len(rlrec.calls()) == 1, (got, rlrec.calls())
    assert expect_direct is None or direct == expect_direct
    return direct

def null_refused():
    for decl, call in (("Texture *", RECORDS["texture"][1]), ("RenderTexture *", q.begin_texture_mode),
                       ("Shader *", q.begin_shader_mode)):
        try:
            call(real.cast(decl, 0))
        except RuntimeError as e:
            assert str(e) == f"cannot dereference null pointer from cdata 'struct {{decl}}'", e
        else:
            raise AssertionError("no error")

def first_call():
    try:
        return str(check_call(FIRST))
    except BaseException as e:
        return type(e).__name__

first = first_call()
if SCENARIO == "raising-rl":
    sys.modules["quba_ui.core.modules"] = real_md
null_refused()
md.rl = pyray  # the true binding from now on
later = [check_call(kind) for kind in ("shader", "texture", "target")]
null_refused()
print(first, all(later) if len(set(later)) == 1 else later)
'''


@pytest.mark.parametrize("scenario, first, later", [
    ("truthful", "True", "True"),          # the checks hold: direct reads
    ("size", "False", "False"),            # a wrong answer turns them off for good
    ("alias", "False", "False"),
    ("fields", "False", "False"),
    ("address", "False", "False"),
    ("bytes", "False", "False"),
    ("no-ffi", "False", "True"),           # no binding there yet: asked again at the next record
    ("mock", "False", "True"),             # a test double is not the binding either
    ("memory", "MemoryError", "True"),     # a look that fails fails its call only
    ("interrupt", "KeyboardInterrupt", "True"),
    ("raising-rl", "RuntimeError", "True"),
    ("reentrant", "True", "True"),         # a call made during the look takes the attribute path
    ("threads", "True", "True"),
])
@pytest.mark.parametrize("first_kind", ["shader", "texture", "target"])
def test_verification(scenario, first, later, first_kind):
    out = run_python(CHECK.format(scenario=scenario, first=first_kind)).stdout.split()
    assert out[-2:] == [first, later]
