"""Module start of the bridge in fresh interpreters: failures, clean-up and
what a later import attempt does."""
import pytest

from interface_counts import CAPI_ENTRIES
from support import run_python

BRIDGE = "quba_ui.fast.raylib.quba_raylib"

FAKE_SIBLING = """
import sys, types, ctypes
def fake(modname, clsname, cls):
    m = types.ModuleType(modname)
    setattr(m, clsname, cls)
    sys.modules[modname] = m
    return m
def capsule():
    api = ctypes.pythonapi
    api.PyCapsule_New.restype = ctypes.py_object
    api.PyCapsule_New.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    return api.PyCapsule_New(ctypes.addressof(_keep), None, None)
_keep = ctypes.create_string_buffer(256)
"""


def start_after(setup: str, expect: str = ""):
    return run_python(FAKE_SIBLING + setup + f"""
try:
    import {BRIDGE}
    print("imported")
except BaseException as e:
    import traceback
    print(type(e).__name__ + ": " + str(e))
    print("entries:", [f.name for f in traceback.extract_tb(e.__traceback__)])
print("in sys.modules:", {BRIDGE!r} in sys.modules)
""" + expect)


@pytest.mark.parametrize("setup, message", [
    ("sys.modules['quba_ui.fast.qbvector2.qbvector2'] = None",
     "ModuleNotFoundError: import of quba_ui.fast.qbvector2.qbvector2 halted; None in sys.modules"),
    ("fake('quba_ui.fast.qbvector2.qbvector2', 'Other', int)",
     "AttributeError: module 'quba_ui.fast.qbvector2.qbvector2' has no attribute 'QbVector2'"),
    ("fake('quba_ui.fast.qbvector2.qbvector2', 'QbVector2', 5)",
     "TypeError: quba_ui.fast.qbvector2.qbvector2.QbVector2 is not a type object"),
    ("class Small: pass\nfake('quba_ui.fast.qbshader.qbshader', 'QbShader', Small)",
     "ValueError: quba_ui.fast.qbshader.qbshader.QbShader size changed, may indicate binary "
     "incompatibility. Expected 40 from C header, got 16 from PyObject"),
    ("class NoTable:\n    __slots__ = ('a', 'b', 'c')\nfake('quba_ui.fast.qbrect.qbrect', 'QbRect', NoTable)",
     "KeyError: '__pyx_vtable__'"),
    ("class BadTable:\n    __slots__ = ('a', 'b', 'c')\n    __pyx_vtable__ = 5\n"
     "fake('quba_ui.fast.qbrect.qbrect', 'QbRect', BadTable)",
     "ValueError: PyCapsule_GetPointer called with invalid PyCapsule object"),
    ("class Small:\n    __slots__ = ('a',)\n    __pyx_vtable__ = capsule()\n"
     "fake('quba_ui.fast.qbrendertex.qb_render_tex', 'QbRenderTexture', Small)",
     "ValueError: quba_ui.fast.qbrendertex.qb_render_tex.QbRenderTexture size changed, may indicate "
     "binary incompatibility. Expected 48 from C header, got 24 from PyObject"),
])
def test_start_failures_leave_no_module(setup, message):
    out = start_after(setup).stdout.splitlines()
    assert out[0] == message
    assert f"init {BRIDGE}" in out[1]
    assert out[2] == "in sys.modules: False"


def test_larger_sibling_only_warns():
    out = start_after(
        "import warnings\nwarnings.simplefilter('always')\n"
        "class Big:\n    __slots__ = ('a', 'b', 'c', 'd')\n    __pyx_vtable__ = capsule()\n"
        "fake('quba_ui.fast.qbvector2.qbvector2', 'QbVector2', Big)").stderr
    assert ("RuntimeWarning: quba_ui.fast.qbvector2.qbvector2.QbVector2 size changed, may indicate binary "
            "incompatibility. Expected 40 from C header, got 48 from PyObject") in out


def test_later_import_after_a_failed_start_succeeds():
    out = start_after("sys.modules['quba_ui.fast.qbshader.qbshader'] = None", f"""
del sys.modules['quba_ui.fast.qbshader.qbshader']
import importlib
m = importlib.import_module({BRIDGE!r})
print(len(m.__pyx_capi__), m.begin_drawing.__module__, type(m._base_color_qbvec_ez).__name__)
""").stdout.splitlines()
    assert out[-1] == f"{CAPI_ENTRIES} {BRIDGE} QbRect"


def test_second_import_and_reload_give_the_same_module():
    out = run_python(f"""
        import sys, importlib
        import {BRIDGE} as a
        del sys.modules[{BRIDGE!r}]
        import {BRIDGE} as b
        c = importlib.reload(b)
        print(a is b is c, a.__test__ == {{}})
    """).stdout
    assert out.strip() == "True True"


# After the refusal the module that started still works: its namespace and
# what it imported are untouched (each call reads a module global or an import).
STILL_WORKS = {
    BRIDGE: "import rlrec; m.init_raylib_pointers(rlrec.addresses()); "
            "from quba_ui.fast.qbvector2.qbvector2 import QbVector2; "
            "m.draw_texture_qbvec_ez(rlrec.BindingTexture(1, 2, 2, 1, 7), QbVector2(0, 0), False)",
    "quba_ui.fast.qbrendertex.qb_render_tex":
        "import rlrec, quba_ui.core.modules as md; md.rl = rlrec.RecordingRl(); "
        "from quba_ui.fast.qbvector2.qbvector2 import QbVector2; r = m.QbRenderTexture(QbVector2(2, 2)); "
        "r.size = QbVector2(1, 1); r.kill()",
    "quba_ui.fast.qubacache.qubacache": "c = m.Cache(); import pickle; pickle.loads(pickle.dumps(c))",
}


@pytest.mark.parametrize("name", list(STILL_WORKS), ids=lambda n: n.rpartition(".")[2])
def test_execution_with_another_module_object_is_refused(name):
    out = run_python(f"""
        import ctypes, types
        import {name} as m
        api = ctypes.pythonapi
        api.PyModule_GetDef.restype = ctypes.c_void_p
        api.PyModule_GetDef.argtypes = [ctypes.py_object]
        api.PyModule_ExecDef.argtypes = [ctypes.py_object, ctypes.c_void_p]
        try:
            api.PyModule_ExecDef(types.ModuleType("other"), api.PyModule_GetDef(m))
        except RuntimeError as e:
            print(e)
        {STILL_WORKS[name]}
        print("still works")
    """).stdout
    short = name.rpartition(".")[2]
    assert out.splitlines()[-2:] == [f"Module '{short}' has already been imported. "
                                     "Re-initialisation is not supported.", "still works"]


def test_second_interpreter_is_refused():
    code = f"try:\n    import {BRIDGE}\n    print('imported')\nexcept ImportError as e:\n    print(e)\n"
    out = run_python(f"import _testcapi\nimport {BRIDGE}\n_testcapi.run_in_subinterp({code!r})\n").stdout
    assert out.strip() == ("Interpreter change detected - this module can only be loaded into one "
                           "interpreter per process.")


def test_module_attributes_from_spec():
    out = run_python(f"""
        import {BRIDGE} as qr
        print(qr.__name__, qr.__package__, qr.__file__.endswith('.so'), hasattr(qr, '__path__'),
              qr.__loader__ is qr.__spec__.loader, qr.__builtins__ is __import__('builtins'))
    """).stdout
    assert out.split() == [BRIDGE, "quba_ui.fast.raylib", "True", "False", "True", "True"]


def test_larger_siblings_take_the_same_way_common_and_declared():
    # A QbVector2 and a QbRect class larger than expected start with a
    # warning; their instances then go the same way through the common call
    # and the declared one (QbVector2's position by attribute, as it has no
    # getters of the expected class; the QbRect tint from its record).
    out = start_after("""
import warnings
warnings.simplefilter('ignore')
import quba_ui.fast.qbvector2.qbvector2 as v, quba_ui.fast.qbrect.qbrect as r
class BigVector:
    __slots__ = ('a', 'b', 'c', 'd')
    __pyx_vtable__ = v.QbVector2.__dict__['__pyx_vtable__']
    x, y = 1.5, 2.5
class BigRect:
    __slots__ = ('a', 'b', 'c', 'd')
    __pyx_vtable__ = r.QbRect.__dict__['__pyx_vtable__']
fake('quba_ui.fast.qbvector2.qbvector2', 'QbVector2', BigVector)
fake('quba_ui.fast.qbrect.qbrect', 'QbRect', BigRect)
""", f"""
import rlrec
q = sys.modules[{BRIDGE!r}]
q.init_raylib_pointers(rlrec.addresses())
tex = rlrec.BindingTexture(7, 4, 4, 1, 7)
def outcome(call):
    rlrec.reset()
    try:
        call()
        r = "ok"
    except Exception as e:
        r = type(e).__name__ + ": " + str(e)
    return r, repr(rlrec.calls())
pos, tint = BigVector(), BigRect()
common = outcome(lambda: q.draw_texture_qbvec(tex, pos, tint, True))
declared = outcome(lambda: q.draw_texture_qbvec(tex, pos, tint, flip=True))
print(common == declared, common[0], "Vector2(x=1.5099999" in common[1])
""").stdout.splitlines()
    assert out[0] == "imported"
    assert out[-1] == "True ok True"
