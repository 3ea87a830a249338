"""Start of the render texture module: its namespace, the class and its function
objects, the import cycle with the bridge, and start failures (fresh interpreters)."""
import pytest

from bridge_support import RTEX_BINDS
from interface_counts import CAPI_ENTRIES
from rtex_support import QbRect, QbRenderTexture, rtm
from support import capsule_name, run_python

MOD = "quba_ui.fast.qbrendertex.qb_render_tex"
BRIDGE = "quba_ui.fast.raylib.quba_raylib"

METHODS = ["blit", "qbblit", "fast_blit", "blit_texture", "fast_blit_texture", "clear", "fast_clear",
           "fill", "kill", "get_rect", "get_height", "get_width", "copy", "__enter__", "__exit__",
           "__reduce__", "__setstate__"]


def test_namespace_after_start():
    import quba_ui.core.modules as md
    from quba_ui.core.annotations import Annotations
    from quba_ui.core.state import quba_state
    from quba_ui.presentation.color import Color

    assert rtm.md is md and rtm.Color is Color and rtm.quba_state is quba_state
    assert rtm.Annotations is Annotations
    assert rtm.__test__ == {} and type(rtm.__test__) is dict
    assert "qb_render_tex_base_color" not in vars(rtm)
    public = {k for k in vars(rtm) if not k.startswith("__")}
    assert public == {"QbRenderTexture", "md", "Color", "quba_state", "Annotations"}


def test_class_shape():
    assert QbRenderTexture.__name__ == "QbRenderTexture"
    assert QbRenderTexture.__module__ == MOD
    assert QbRenderTexture.__basicsize__ == 48
    assert QbRenderTexture.__bases__ == (object,)
    assert QbRenderTexture.__doc__ is None
    obj = QbRenderTexture.__new__(QbRenderTexture)
    assert not hasattr(obj, "__dict__")
    with pytest.raises(TypeError):
        __import__("weakref").ref(obj)
    type("Sub", (QbRenderTexture,), {})  # subclassable


@pytest.mark.parametrize("name", METHODS)
def test_methods_are_package_function_objects(name):
    f = QbRenderTexture.__dict__[name]
    assert type(f).__name__ == "quba_function"
    assert f.__module__ == MOD
    assert f.__qualname__ == "QbRenderTexture." + name
    assert f.__doc__ is None


def test_from_rl_render_texture_is_a_static_method():
    raw = QbRenderTexture.__dict__["from_rl_render_texture"]
    assert isinstance(raw, staticmethod)
    f = raw.__func__
    assert f.__qualname__ == "QbRenderTexture.from_rl_render_texture" and f.__module__ == MOD
    assert QbRenderTexture.from_rl_render_texture is f
    assert QbRenderTexture.__new__(QbRenderTexture).from_rl_render_texture is f


def test_unpickle_function():
    f = rtm.__pyx_unpickle_QbRenderTexture
    assert f.__qualname__ == "__pyx_unpickle_QbRenderTexture" and f.__module__ == MOD
    assert f.__globals__ is vars(rtm)


@pytest.mark.parametrize("name, defaults", [
    ("blit", (0, True, rtm.Color.White)),
    ("fast_blit", (True, rtm.Color.White)),
    ("blit_texture", (0, True, rtm.Color.White)),
    ("fast_blit_texture", (True, rtm.Color.White)),
    ("copy", (True,)),
    ("clear", None), ("fast_clear", None), ("fill", None), ("kill", None),
])
def test_defaults(name, defaults):
    assert QbRenderTexture.__dict__[name].__defaults__ == defaults


def test_qbblit_default_tint_is_white_with_alpha_zero():
    d = QbRenderTexture.qbblit.__defaults__
    assert d[:2] == (0, True)
    assert type(d[2]) is QbRect and (d[2].x, d[2].y, d[2].w, d[2].h) == (255.0, 255.0, 255.0, 0.0)


@pytest.mark.parametrize("name, annotations", [
    ("blit_texture", {"texture": "object"}),
    ("fast_blit_texture", {"texture": "object"}),
    ("blit", {}), ("fast_blit", {}), ("copy", {}),
])
def test_annotations(name, annotations):
    assert QbRenderTexture.__dict__[name].__annotations__ == annotations


def test_method_table_capsule():
    cap = QbRenderTexture.__dict__["__pyx_vtable__"]
    assert type(cap).__name__ == "PyCapsule"
    assert capsule_name(cap) is None


# ---- the import cycle ---------------------------------------------------------------

CHECK_BOTH = f"""
import sys
r = sys.modules[{MOD!r}]
b = sys.modules[{BRIDGE!r}]
assert len(b.__pyx_capi__) == {CAPI_ENTRIES}, len(b.__pyx_capi__)
assert r.__test__ == {{}} and b.__test__ == {{}}
import rlrec, quba_ui.core.modules as md
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
md.rl = rlrec.RecordingRl()
b.init_raylib_pointers(rlrec.addresses())
dst = r.QbRenderTexture(QbVector2(8, 8)); src = r.QbRenderTexture(QbVector2(4, 2))
rlrec.reset()
dst.blit(src, (1, 2)); dst.qbblit(src, QbVector2(0, 0))
print([c.name for c in rlrec.calls()])
"""

SEQUENCE = str(["BeginBlendMode", "BeginTextureMode", "DrawTextureRec", "EndTextureMode", "EndBlendMode"] * 2)


@pytest.mark.parametrize("first, second", [(MOD, BRIDGE), (BRIDGE, MOD)])
def test_import_cycle_resolves_in_either_order(first, second):
    out = run_python(f"import {first}\nimport {second}\n" + CHECK_BOTH).stdout.strip()
    assert out == SEQUENCE


# ---- start failures ---------------------------------------------------------------

FAIL = f"""
import sys, ctypes, types, traceback
def capsule(name):
    new = ctypes.pythonapi.PyCapsule_New
    new.restype = ctypes.py_object
    new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    return new(ctypes.addressof(_keep), name, None)
_keep = ctypes.create_string_buffer(64)
{{setup}}
try:
    import {MOD}
    print("imported")
except BaseException as e:
    print(type(e).__name__ + ": " + str(e))
    print([f.name for f in traceback.extract_tb(e.__traceback__)][-1])
print({MOD!r} in sys.modules)
"""


# The bridge as a stand-in module: its table of capsules (never called), edited.
def fake_bridge(edit=""):
    return f"""
fake = types.ModuleType('quba_ui.fast.raylib.quba_raylib')
_names = {{name: sig.encode() for name, sig in {RTEX_BINDS!r}.items()}}  # capsules keep the pointer only
fake.__pyx_capi__ = {{name: capsule(sig) for name, sig in _names.items()}}
{edit}
sys.modules['quba_ui.fast.raylib.quba_raylib'] = fake
"""


def test_stand_in_bridge_with_the_nine_entries_starts():
    out = run_python(FAIL.format(setup=fake_bridge())).stdout.splitlines()
    assert out == ["imported", "True"]


@pytest.mark.parametrize("setup, message", [
    (fake_bridge("_names['x'] = b'void (int __pyx_skip_dispatch)'\n"
                 "fake.__pyx_capi__['begin_blend_mode'] = capsule(_names['x'])"),
     "TypeError: C function quba_ui.fast.raylib.quba_raylib.begin_blend_mode has wrong signature "
     "(expected void (int, int __pyx_skip_dispatch), got void (int __pyx_skip_dispatch))"),
    (fake_bridge("del fake.__pyx_capi__['clear_background']"),
     "ImportError: quba_ui.fast.raylib.quba_raylib does not export expected C function clear_background"),
    (fake_bridge("del fake.__pyx_capi__"),
     "AttributeError: module 'quba_ui.fast.raylib.quba_raylib' has no attribute '__pyx_capi__'"),
    ("import quba_ui.presentation.color as c\nc.Color.White = [255, 255, 255]",
     "TypeError: Expected tuple, got list"),
    ("import quba_ui.core.annotations as a\ndel a.Annotations",
     "ImportError: cannot import name Annotations"),
    ("class Small:\n    __slots__ = ('a',)\n"
     "sys.modules['quba_ui.fast.qbrect.qbrect'] = types.SimpleNamespace(QbRect=Small)",
     "ValueError: quba_ui.fast.qbrect.qbrect.QbRect size changed, may indicate binary incompatibility. "
     "Expected 40 from C header, got 24 from PyObject"),
    ("class NoTable:\n    __slots__ = ('a', 'b', 'c')\n"
     "sys.modules['quba_ui.fast.qbshader.qbshader'] = types.SimpleNamespace(QbShader=NoTable)",
     "KeyError: '__pyx_vtable__'"),
])
def test_start_failure(setup, message):
    out = run_python(FAIL.format(setup=setup)).stdout.splitlines()
    assert out == [message, f"init {MOD}", "False"]


def test_white_none_becomes_the_default():
    out = run_python(FAIL.format(setup="import quba_ui.presentation.color as c\nc.Color.White = None") + f"""
T = sys.modules[{MOD!r}].QbRenderTexture
print(T.blit.__defaults__, T.fast_blit_texture.__defaults__)
""").stdout.splitlines()
    assert out == ["imported", "True", "(0, True, None) (True, None)"]


def test_white_is_read_once_at_start():
    out = run_python(f"""
import {MOD} as m
from quba_ui.presentation.color import Color
first = Color.White
Color.White = (1, 2, 3)
print(m.QbRenderTexture.blit.__defaults__[2] is first, m.QbRenderTexture.fast_blit.__defaults__[1] is first)
""").stdout.split()
    assert out == ["True", "True"]


def test_a_second_load_gives_the_same_module():
    out = run_python(f"""
import importlib.util, sys
import {MOD} as m
spec = importlib.util.find_spec({MOD!r})
try:
    again = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(again)
    print("again", again is m)
except RuntimeError as e:
    print(e)
""").stdout.strip()
    assert out == "again True"


# ---- defaults made at start, taken as they are or tested ------------------------------------

DRAW = """
import rlrec, quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
md.rl = rlrec.RecordingRl()
qr.init_raylib_pointers(rlrec.addresses())
T = sys.modules[{MOD!r}].QbRenderTexture
a, b = T(QbVector2(4, 4)), T(QbVector2(4, 4))

def outcome(call):
    rlrec.reset()
    try:
        call()
        result = "ok"
    except Exception as e:
        result = type(e).__name__ + ": " + str(e)
    return result, tuple((c.name, c.args) for c in rlrec.calls())
""".format(MOD=MOD)


def test_a_larger_qbrect_only_warns_and_qbblit_takes_its_default():
    # The default tint is made by QbRect's own `new`: a QbRect record, whatever
    # the (larger) class the module exposes; every road takes it as it is.
    setup = ("import warnings\nwarnings.simplefilter('always')\n"
             "import quba_ui.fast.qbrect.qbrect as real\n"
             "class Big:\n    __slots__ = ('a', 'b', 'c', 'd')\n"
             "    __pyx_vtable__ = real.QbRect.__dict__['__pyx_vtable__']\n"
             "sys.modules['quba_ui.fast.qbrect.qbrect'] = types.SimpleNamespace(QbRect=Big)")
    proc = run_python(FAIL.format(setup=setup) + DRAW + """
for call in (lambda: a.qbblit(b, QbVector2(1, 2)), lambda: a.qbblit(b, QbVector2(1, 2), flip=True),
             lambda: T.qbblit(a, b, QbVector2(1, 2)), lambda: a.qbblit(qb_texture=b, dest=QbVector2(1, 2))):
    result, log = outcome(call)
    print(result, [args[3] for name, args in log if name == "DrawTextureRec"])
""")
    assert ("RuntimeWarning: quba_ui.fast.qbrect.qbrect.QbRect size changed, may indicate binary "
            "incompatibility. Expected 40 from C header, got 48 from PyObject") in proc.stderr
    out = proc.stdout.splitlines()
    assert out[:2] == ["imported", "True"]
    assert out[2:] == ["ok [Color(r=255, g=255, b=255, a=0)]"] * 4


@pytest.mark.parametrize("white", ["None", "(255, 255)"])
def test_a_blit_through_a_default_its_kind_refuses_fails_as_the_colour_passed(white):
    # Color.White read at start is each blit's default colour: called without
    # a colour, a blit gives what the same colour passed gives, on every road.
    proc = run_python(FAIL.format(setup=f"import quba_ui.presentation.color as c\nc.Color.White = {white}")
                      + DRAW + f"""
white = {white}
for name in ("blit", "fast_blit", "blit_texture", "fast_blit_texture"):
    src = b if "texture" not in name else b.texture
    method = getattr(a, name)
    got = {{outcome(call) for call in (lambda: method(src, (0, 0)), lambda: method(src, (0, 0), flip=False),
                                       lambda: getattr(T, name)(a, src, (0, 0)))}}
    passed = outcome(lambda: method(src, (0, 0), color=white))
    print(name, got == {{passed}}, passed[0], [n for n, _ in passed[1] if not n.startswith("End")])
""")
    out = proc.stdout.splitlines()
    assert out[:2] == ["imported", "True"], proc.stderr
    message = ("TypeError: Argument 'color' must not be None" if white == "None" else
               "TypeError: tuple of at least 3 items expected, got 2")
    rows = dict(line.split(" ", 1) for line in out[2:])
    for name in ("blit", "fast_blit"):
        assert rows[name] == f"True {message} []"  # refused before any raylib call
    for name in ("blit_texture", "fast_blit_texture"):
        assert rows[name].startswith("True ")
