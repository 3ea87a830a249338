"""Every failure of a module's start, in a fresh interpreter: the import fails
with the step's exception, no half-built module stays in sys.modules, and
once the fault is removed a new import succeeds and the module works.
(The bridge's own sibling-class failures are in test_module_start.py.)"""
import pytest

from bridge_support import RTEX_BINDS
from support import run_python

import faultsweep

BRIDGE = "quba_ui.fast.raylib.quba_raylib"
RTEX = "quba_ui.fast.qbrendertex.qb_render_tex"
CACHE = "quba_ui.fast.qubacache.qubacache"

PRELUDE = f"""
import sys, types, ctypes, importlib, traceback
_keep = []
def fake(modname, **attrs):
    m = types.ModuleType(modname)
    for k, v in attrs.items():
        setattr(m, k, v)
    sys.modules[modname] = m
    return m
def capsule(name):
    api = ctypes.pythonapi
    api.PyCapsule_New.restype = ctypes.py_object
    api.PyCapsule_New.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    buf = ctypes.create_string_buffer(256)
    cname = None if name is None else ctypes.create_string_buffer(name.encode())
    _keep.extend([buf, cname])
    return api.PyCapsule_New(ctypes.addressof(buf), None if cname is None else ctypes.addressof(cname), None)
def sized(n_slots, table=True):
    ns = {{"__slots__": tuple("s%d" % i for i in range(n_slots))}}
    if table:
        ns["__pyx_vtable__"] = capsule(None)
    return type("Fake", (), ns)
CAPI = {RTEX_BINDS!r}
class Boom(Exception):
    pass
def attempt(name):
    try:
        importlib.import_module(name)
        print("imported")
    except BaseException as e:
        print(type(e).__name__ + ": " + str(e))
        print("entries:", [f.name for f in traceback.extract_tb(e.__traceback__) if f.name.startswith("init ")])
    print("left in sys.modules:", sorted(m for m in ({BRIDGE!r}, {RTEX!r}, {CACHE!r}) if sys.modules.get(m)))
"""

# After the fault is removed: the modules import and do their work.
WORKS = {
    # the same work the allocation sweeps check after their retry
    RTEX: "import rlrec, quba_ui.core.modules as md\nmd.rl = rlrec.RecordingRl()\n" + faultsweep.RL_WORKS
    + 'print("works: 2 1 QbRenderTexture")\n',
    CACHE: f"""
c = importlib.import_module({CACHE!r}).Cache()
from quba_ui.core.enums import CacheType
print("works:", list(c.cache) == list(CacheType), c.copy().cache == c.cache)
""",
}
WORKS[BRIDGE] = WORKS[RTEX]

SIBLING_V, SIBLING_R, SIBLING_S = ("quba_ui.fast.qbvector2.qbvector2", "quba_ui.fast.qbrect.qbrect",
                                   "quba_ui.fast.qbshader.qbshader")

# (id, module imported, fault, removal of the fault, first line of the error, modules left behind;
# a fake bridge put in sys.modules by the fault is left behind as it was put)
CASES = [
    ("rtex-sibling-missing", RTEX, f"sys.modules[{SIBLING_V!r}] = None", f"del sys.modules[{SIBLING_V!r}]",
     f"ModuleNotFoundError: import of {SIBLING_V} halted; None in sys.modules", []),
    ("rtex-sibling-no-class", RTEX, f"fake({SIBLING_R!r})", f"del sys.modules[{SIBLING_R!r}]",
     f"AttributeError: module '{SIBLING_R}' has no attribute 'QbRect'", []),
    ("rtex-sibling-not-a-type", RTEX, f"fake({SIBLING_S!r}, QbShader=5)", f"del sys.modules[{SIBLING_S!r}]",
     f"TypeError: {SIBLING_S}.QbShader is not a type object", []),
    ("rtex-sibling-too-small", RTEX, f"fake({SIBLING_R!r}, QbRect=sized(1))", f"del sys.modules[{SIBLING_R!r}]",
     f"ValueError: {SIBLING_R}.QbRect size changed, may indicate binary incompatibility. "
     "Expected 40 from C header, got 24 from PyObject", []),
    ("rtex-sibling-no-table", RTEX, f"fake({SIBLING_V!r}, QbVector2=sized(3, table=False))",
     f"del sys.modules[{SIBLING_V!r}]", "KeyError: '__pyx_vtable__'", []),
    ("rtex-sibling-bad-table", RTEX, f"T = sized(3, table=False)\nT.__pyx_vtable__ = 7\n"
     f"fake({SIBLING_S!r}, QbShader=T)", f"del sys.modules[{SIBLING_S!r}]",
     "ValueError: PyCapsule_GetPointer called with invalid PyCapsule object", []),
    ("rtex-bridge-missing", RTEX, f"sys.modules[{BRIDGE!r}] = None", f"del sys.modules[{BRIDGE!r}]",
     f"ModuleNotFoundError: import of {BRIDGE} halted; None in sys.modules", []),
    ("rtex-bridge-no-table", RTEX, f"fake({BRIDGE!r})", f"del sys.modules[{BRIDGE!r}]",
     f"AttributeError: module '{BRIDGE}' has no attribute '__pyx_capi__'", [BRIDGE]),
    ("rtex-bridge-entry-missing", RTEX,
     f"fake({BRIDGE!r}, __pyx_capi__={{k: capsule(v) for k, v in CAPI.items() if k != 'end_blend_mode'}})",
     f"del sys.modules[{BRIDGE!r}]",
     f"ImportError: {BRIDGE} does not export expected C function end_blend_mode", [BRIDGE]),
    ("rtex-bridge-wrong-names", RTEX, f"fake({BRIDGE!r}, __pyx_capi__={{k: capsule('void (int)') for k in CAPI}})",
     f"del sys.modules[{BRIDGE!r}]",
     f"TypeError: C function {BRIDGE}.c_clear_background has wrong signature (expected void (PyObject *), "
     "got void (int))", [BRIDGE]),
    ("rtex-bridge-last-entry-wrong", RTEX,
     f"fake({BRIDGE!r}, __pyx_capi__={{k: capsule(v if k != 'c_draw_qbtexture_qbvec' else 'void (PyObject *)') "
     "for k, v in CAPI.items()})", f"del sys.modules[{BRIDGE!r}]",
     f"TypeError: C function {BRIDGE}.c_draw_qbtexture_qbvec has wrong signature (expected "
     f"{RTEX_BINDS['c_draw_qbtexture_qbvec']}, got void (PyObject *))", [BRIDGE]),
    ("rtex-registry-missing", RTEX, "sys.modules['quba_ui.core.modules'] = None",
     "del sys.modules['quba_ui.core.modules']",
     "ModuleNotFoundError: import of quba_ui.core.modules halted; None in sys.modules", [BRIDGE]),
    ("rtex-no-color", RTEX, "saved = sys.modules.pop('quba_ui.presentation.color', None)\n"
     "fake('quba_ui.presentation.color')", "del sys.modules['quba_ui.presentation.color']",
     "ImportError: cannot import name Color", [BRIDGE]),
    ("rtex-no-state", RTEX, "fake('quba_ui.core.state')", "del sys.modules['quba_ui.core.state']",
     "ImportError: cannot import name quba_state", [BRIDGE]),
    ("rtex-no-annotations", RTEX, "fake('quba_ui.core.annotations')",
     "del sys.modules['quba_ui.core.annotations']", "ImportError: cannot import name Annotations", [BRIDGE]),
    ("rtex-white-is-a-list", RTEX, "import quba_ui.presentation.color as c\nold = c.Color.White\n"
     "c.Color.White = [255, 255, 255]", "c.Color.White = old", "TypeError: Expected tuple, got list", [BRIDGE]),
    ("rtex-white-raises", RTEX, "import quba_ui.presentation.color as c\nold = c.Color\n"
     "class Meta(type):\n    White = property(lambda cls: (_ for _ in ()).throw(Boom('White')))\n"
     "c.Color = Meta('Color', (), {})", "c.Color = old", "Boom: White", [BRIDGE]),
    ("bridge-first-white-is-a-list", BRIDGE, "import quba_ui.presentation.color as c\nold = c.Color.White\n"
     "c.Color.White = [255, 255, 255]", "c.Color.White = old", "TypeError: Expected tuple, got list", []),
    ("bridge-first-rtex-sibling-missing", BRIDGE, f"sys.modules[{SIBLING_R!r}] = None",
     f"del sys.modules[{SIBLING_R!r}]",
     f"ModuleNotFoundError: import of {SIBLING_R} halted; None in sys.modules", []),
    ("cache-enums-missing", CACHE, "sys.modules['quba_ui.core.enums'] = None", "del sys.modules['quba_ui.core.enums']",
     "ModuleNotFoundError: import of quba_ui.core.enums halted; None in sys.modules", []),
    ("cache-no-cachetype", CACHE, "fake('quba_ui.core.enums')", "del sys.modules['quba_ui.core.enums']",
     "ImportError: cannot import name CacheType", []),
    ("cache-cachetype-raises", CACHE, "def boom(name):\n    raise Boom(name)\n"
     "fake('quba_ui.core.enums', __getattr__=boom)", "del sys.modules['quba_ui.core.enums']",
     "Boom: CacheType", []),
]


@pytest.mark.parametrize("module, fault, heal, message, left", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_failed_start_leaves_nothing_and_a_later_import_works(module, fault, heal, message, left):
    out = run_python(PRELUDE + fault + f"\nattempt({module!r})\n" + heal + "\n" + WORKS[module]).stdout.splitlines()
    assert out[0].startswith(message), out
    assert out[1] == f"entries: ['init {module}']" if module != BRIDGE else out[1].startswith("entries: ['init ")
    assert out[2] == f"left in sys.modules: {sorted(left)}"
    assert out[3] in ("works: 2 1 QbRenderTexture", "works: True True"), out


# ---- allocation failures during a start, then a retry ----------------------------------
# Every sweep point of each import (tools/faultsweep.sh runs the burst mode
# too): the Nth allocation of the import fails, then the import is retried
# normally and the modules must work, their classes whole. Before the start was
# split into constants made once and imports cleared by one function, a retry
# crashed on a name left null. Before the static classes were readied through
# qbrt::ready_static_type, a retry readied a class its failed readying had left
# half-made: on every version the class came back with slot wrappers of its
# own that a clean start does not give it, and CPython 3.13.0 crashed in that
# readying (or in the first) or gave QbVector2 back without its x. Those points
# move with the interpreter and with what the import allocates, so none is
# named: every point is run. A crash the interpreter has of its own at a point
# (faultsweep._KNOWN_CRASHES, each found with stdlib modules alone) is counted
# apart.


@pytest.mark.slow
@pytest.mark.parametrize("sweep", faultsweep.IMPORTS, ids=[s.name for s in faultsweep.IMPORTS])
def test_allocation_failure_in_a_start_then_a_retry_works(sweep):
    out = run_python(f"""
        import faultsweep
        sweep = next(s for s in faultsweep.IMPORTS if s.name == {sweep.name!r})
        points = faultsweep.run_sweep(sweep, range(1, 5000), tail=16)
        print(sum(1 for p in points if p.first), "failed attempts,", len(points), "points")
        for p in points:
            if p.fault:
                print("N=%d: %s" % (p.n, p.fault))
                print(p.detail)
    """).stdout.splitlines()
    assert len(out) == 1, "\n".join(out)
    assert int(out[0].split()[0]) > 0  # the sweep reached the start's allocations
    assert int(out[0].split()[-2]) < 4999  # and ended after them, not at the range's end
