"""Allocation-failure sweeps (_testcapi.set_nomemory).

One sweep point N: the Nth allocation of an action fails ("nth" mode), or the
Nth and the BURST after it ("burst" mode: error paths that allocate fail too;
not every later one, since the interpreter's own exception unwinding then
loops for ever); then the memory hooks go and a check
does the same work again normally and asserts that it works. Each point runs
in a child forked from a process that has done the set-up once, so a sweep
of hundreds of points is cheap and a crash ends only its child.

A point is a fault when the child crashes, when the failing attempt raises
SystemError (a native exit broke the error convention: "error return without
exception set", "returned a result with an exception set"), or when the check
fails afterwards.

    python -m faultsweep [--mode nth|burst|both] [--max N] [--tail T] [--only NAME] [--list]

runs every sweep of SWEEPS in full (tools/faultsweep.sh); the test suite runs
every point of IMPORTS in "nth" mode and a sample of the others.
"""
from __future__ import annotations

import argparse
import json
import os
import signal
import sys
import textwrap
from dataclasses import dataclass, field

from interface_counts import CAPI_ENTRIES

BRIDGE = "quba_ui.fast.raylib.quba_raylib"
RTEX = "quba_ui.fast.qbrendertex.qb_render_tex"
CACHE = "quba_ui.fast.qubacache.qubacache"
BURST = 64
SIBLINGS = ("quba_ui.fast.qbvector2.qbvector2", "quba_ui.fast.qbrect.qbrect", "quba_ui.fast.qbshader.qbshader")


@dataclass
class Sweep:
    name: str
    setup: str    # run once, before any point (imports, objects); may define names for the others
    action: str   # the code whose allocations fail; may raise
    check: str    # run after the hooks are gone: must not raise
    prepare: str = ""  # run in the child before the hooks are set (fresh objects per point)
    raises: str | None = None  # what the action raises when nothing fails


@dataclass
class Point:
    n: int
    first: str | None        # exception type raised by the failing attempt, or None
    fault: str | None = None  # what went wrong, or None
    detail: str = field(default="", repr=False)
    interpreter: str | None = None  # a crash of the interpreter's own (see _interpreter_side)


# ---- the child's side ----------------------------------------------------------------

def _child(sweep: Sweep, ns: dict, n: int, mode: str, wfd: int) -> None:
    import _testcapi
    import traceback
    code = compile(sweep.action, f"<{sweep.name}>", "exec")
    check = compile(sweep.check, f"<{sweep.name} check>", "exec")
    if sweep.prepare:
        exec(sweep.prepare, ns)
    err = None
    _testcapi.set_nomemory(n, n + 1 if mode == "nth" else n + BURST)
    try:
        exec(code, ns)
    except BaseException as e:  # noqa: B902 - every outcome is recorded
        err = e
    finally:
        _testcapi.remove_mem_hooks()
    first = {"n": n, "first": None, "where": "", "at": None, "fault": None, "detail": ""}
    if err is not None:
        first["first"] = type(err).__name__
        # the innermost frame read off the traceback itself, no source read: after some
        # of the interpreter's own failures (_KNOWN_CRASHES) reading source crashes, and
        # so may freeing the traceback
        tb = err.__traceback__
        while tb is not None and tb.tb_next is not None:
            tb = tb.tb_next
        if tb is not None:
            code = tb.tb_frame.f_code
            first["where"], first["at"] = code.co_filename, [code.co_filename, code.co_name, tb.tb_lineno]
        del tb
        if isinstance(err, SystemError):
            first["fault"] = f"SystemError: {err}"
            first["detail"] = "".join(traceback.format_exception(err))
    # written before the check, so that a crash in the check still says where the failure was
    os.write(wfd, (json.dumps(first) + "\n").encode())
    del err
    try:
        exec(check, ns)
        after = {"check": None}
    except BaseException as e:  # noqa: B902
        after = {"check": f"check failed: {type(e).__name__}: {e}", "detail": "".join(traceback.format_exception(e))}
    os.write(wfd, (json.dumps(after) + "\n").encode())


# CPython 3.12.1 itself crashes after some failed allocations inside Python
# code (for one, in the generator set-up of enum's __iter__: the next call then
# runs a freed code object; the same happens with no module of ours loaded).
# A crash after a failure whose innermost frame is Python code is reported
# apart, as the interpreter's.
# CPython 3.12.1 also loses an exception that is on its way out of exec'd code
# when an allocation fails then (`{}["x"]` alone shows it). A native entry of
# ours that broke the convention would be named here instead: the call site
# checks every call's result (and QB_ASSERT aborts first in the checked builds).
_LOST_BY_EXEC = "SystemError: <built-in function exec> returned NULL without setting an exception"


def _interpreter_side(where: str) -> bool:
    return where.endswith(".py")


# Where an allocation failing in the interpreter's own import machinery
# leaves the process to crash later (at the retry, in reading the traceback's
# source, or in the next collection), whatever is imported: the same sweep over
# stdlib modules alone, none of ours loaded, crashes at the same frame.
#  - 3.13.0, every import (_decimal, _datetime, xml.dom.minidom too, at the
#    same N): the lock's weakref callback in _get_module_lock not made;
#    3.13.15 (Debian's, seen on aarch64) the same (xml.dom.minidom at N=11).
#  - 3.15.0, every import of a submodule (xml.dom.minidom, email.mime.text,
#    concurrent.futures.thread; top-level ones never take that path): the list
#    appends of the hierarchical module lock and of _uninitialized_submodules.
# (version, file, function, line of the innermost frame of the failure)
_KNOWN_CRASHES = {
    ((3, 13, 0), "<frozen importlib._bootstrap>", "_get_module_lock", 445),
    ((3, 13, 15), "<frozen importlib._bootstrap>", "_get_module_lock", 445),
    ((3, 15, 0), "<frozen importlib._bootstrap>", "__enter__", 468),
    ((3, 15, 0), "<frozen importlib._bootstrap>", "_find_and_load_unlocked", 1307),
}


def _known_crash(at) -> bool:
    return at is not None and (tuple(sys.version_info[:3]), *at) in _KNOWN_CRASHES


def _run_child(sweep: Sweep, ns: dict, n: int, mode: str):
    """The child's lines and how it ended."""
    rfd, wfd = os.pipe()
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        os.close(rfd)
        signal.alarm(60 * (24 if os.environ.get("QUBA_EMULATED") else 1))  # a hang ends as SIGALRM
        status = 0
        try:
            _child(sweep, ns, n, mode, wfd)
        except BaseException:  # noqa: B902
            status = 3
        finally:
            os._exit(status)  # no atexit handlers, no leak report for a deliberately broken start
    os.close(wfd)
    chunks = []
    while chunk := os.read(rfd, 65536):
        chunks.append(chunk)
    os.close(rfd)
    _, status = os.waitpid(pid, 0)
    how = f"signal {os.WTERMSIG(status)}" if os.WIFSIGNALED(status) else f"exit status {os.WEXITSTATUS(status)}"
    return b"".join(chunks).decode().splitlines(), how


def _first_failure_at(sweep: Sweep, ns: dict, n: int):
    """Where the Nth allocation fails, as the Nth alone failing shows it: in a
    burst the same allocation fails first, but the failures after it may leave
    its exception without a traceback."""
    lines, _ = _run_child(sweep, ns, n, "nth")
    return json.loads(lines[0])["at"] if lines else None


def run_point(sweep: Sweep, ns: dict, n: int, mode: str = "nth") -> Point:
    lines, how = _run_child(sweep, ns, n, mode)
    first = json.loads(lines[0]) if lines else None
    at = first["at"] if first else None
    if mode != "nth" and not _known_crash(at) and (len(lines) < 2 or not first["first"]):
        at = _first_failure_at(sweep, ns, n)
    if not lines:
        if _known_crash(at):
            return Point(n, None, interpreter=f"crash ({how}) after a failure in {':'.join(map(str, at))}")
        return Point(n, None, f"crash ({how})")
    p = Point(n, first["first"], first["fault"], first["detail"])
    if p.fault and p.fault.startswith(_LOST_BY_EXEC):
        p.interpreter, p.fault = p.fault, None
    if p.fault:
        return p
    if len(lines) < 2:
        if first["first"] and _known_crash(at):
            p.interpreter = f"crash ({how}) after a failure in {':'.join(map(str, at))}"
        elif first["first"] and _interpreter_side(first["where"]):
            p.interpreter = f"crash ({how}) after a failure in {first['where']}"
        else:
            p.fault = f"crash ({how}) after the attempt raised {first['first']} in {first['where'] or '-'}"
        return p
    after = json.loads(lines[1])
    if after["check"]:
        p.fault, p.detail = after["check"], after["detail"]
    return p


def prepare(sweep: Sweep) -> dict:
    ns: dict = {"__name__": f"faultsweep.{sweep.name}"}
    exec(textwrap.dedent(sweep.setup), ns)
    return ns


def run_sweep(sweep: Sweep, points, mode: str = "nth", tail: int | None = None, max_faults: int = 20) -> list[Point]:
    """Runs the points in order; with `tail`, stops after that many points in a
    row where the attempt raised nothing (the action has no more allocations)."""
    ns = prepare(sweep)
    out, clean = [], 0
    for n in points:
        p = run_point(sweep, ns, n, mode)
        out.append(p)
        if sum(1 for q in out if q.fault) >= max_faults:
            break
        clean = clean + 1 if p.first == sweep.raises and p.fault is None and p.interpreter is None else 0
        if tail is not None and clean >= tail:
            break
    return out


# ---- the classes as a clean start makes them ---------------------------------------------

def shapes(modules) -> dict:
    """Each class the modules define and each module's own function type (every
    shared object has one): its attribute names with the kinds of their values."""
    import importlib

    def shape(cls):
        return [[k, type(v).__name__] for k, v in sorted(vars(cls).items())]
    out = {}
    for name in modules:
        m = importlib.import_module(name)
        values = list(vars(m).values())
        for v in list(values):
            if isinstance(v, type) and v.__module__ == name:
                out[v.__qualname__] = shape(v)
                values += vars(v).values()
        for v in values:
            if type(v).__name__ == "quba_function":
                out[f"{name}: {type(v).__name__}"] = shape(type(v))
    return out


def clean(function, *args):
    """function(*args) in a child forked from here (JSON in, JSON out): what a
    clean import gives, for a retry's result to be held to."""
    rfd, wfd = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(rfd)
        try:
            data = json.dumps(function(*args)).encode()
        except BaseException as e:  # noqa: B902 - any failure is the reference's
            data = json.dumps({"clean import failed": repr(e)}).encode()
        while data:
            data = data[os.write(wfd, data):]
        os._exit(0)
    os.close(wfd)
    chunks = []
    while chunk := os.read(rfd, 65536):
        chunks.append(chunk)
    os.close(rfd)
    os.waitpid(pid, 0)
    return json.loads(b"".join(chunks))


# The check after each import sweep's retry: the classes as a clean import makes
# them, no entry missing, none added (a class its failed readying had left
# half-made came back from the retry with slot wrappers of its own).
_SAME_SHAPES = """
import faultsweep
_shapes = faultsweep.shapes({modules!r})
assert _shapes == SHAPES, sorted(set(map(str, _shapes.items())) ^ set(map(str, SHAPES.items())))
"""
_CLEAN_SHAPES = "import faultsweep\nSHAPES = faultsweep.clean(faultsweep.shapes, {modules!r})\n"


# ---- the sweeps ------------------------------------------------------------------------

_RL_SETUP = f"""
import importlib, importlib.util, sys
import quba_ui.core.modules as md, quba_ui.presentation.color, quba_ui.core.state, quba_ui.core.annotations
import quba_ui.core.enums
import rlrec
md.rl = rlrec.RecordingRl()
for _p in ("quba_ui.fast.raylib", "quba_ui.fast.qbrendertex", "quba_ui.fast.qbvector2", "quba_ui.fast.qbrect",
           "quba_ui.fast.qbshader"):
    importlib.import_module(_p)
for _m in ({BRIDGE!r}, {RTEX!r}) + {SIBLINGS!r}:
    importlib.util.find_spec(_m)  # the path finders' caches: their own allocations are not ours
"""

RL_WORKS = f"""
rt_mod = importlib.import_module({RTEX!r})
bridge = importlib.import_module({BRIDGE!r})
bridge.init_raylib_pointers(rlrec.addresses())
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbshader.qbshader import QbShader
a, b = rt_mod.QbRenderTexture(QbVector2(4, 4)), rt_mod.QbRenderTexture(QbVector2(2, 2))
rlrec.reset()
a.blit(b, (1, 2))
a.qbblit(b, QbVector2(1, 2))
a.clear((1, 2, 3))
bridge.draw_texture_qbvec_ez(a.texture, QbVector2(1, 1), True)
bridge.set_qbshader_value_float(QbShader(3, 0), 1, 0.5)
names = rlrec.names()
assert names.count("DrawTextureRec") == 3 and names.count("ClearBackground") == 1, names
assert type(a.copy()).__name__ == "QbRenderTexture"
assert len(bridge.__pyx_capi__) == {CAPI_ENTRIES}
assert bridge.__test__ == {{}} and rt_mod.__test__ == {{}}
a.kill()
"""

_CACHE_SETUP = f"""
import importlib, importlib.util
import quba_ui.core.enums, quba_ui.fast.qubacache
importlib.util.find_spec({CACHE!r})
"""

_CACHE_WORKS = f"""
import pickle, copy
qc = importlib.import_module({CACHE!r})
from quba_ui.core.enums import CacheType
c = qc.Cache()
m = list(CacheType)[0]
assert list(c.cache) == list(CacheType) and c.cache is not c.cache_default
c.set(m, 5)
assert c.get(m) == 5 and c[m] == 5 and getattr(c, m.name) == 5
assert pickle.loads(pickle.dumps(c)).cache == c.cache and c.copy().cache == c.cache
c.clear_selected(whitelist=[m])
assert c.get(type=m) is None
assert qc.__test__ == {{}} and qc.CacheType is CacheType
"""


def _import_sweep(name: str, module: str, setup: str, works: str, modules) -> Sweep:
    return Sweep(name, setup + _CLEAN_SHAPES.format(modules=modules), f"importlib.import_module({module!r})",
                 works + _SAME_SHAPES.format(modules=modules))


def _sibling_sweep(module: str) -> Sweep:
    cls = {"qbvector2": "QbVector2(1, 2)", "qbrect": "QbRect(1, 2, 3, 4)", "qbshader": "QbShader(1, 2)"}
    leaf = module.rsplit(".", 1)[1]
    # support (and pytest with it) imported once here, not by every point's check
    return _import_sweep(f"import {leaf}", module, f"import importlib, importlib.util, pickle\nimportlib.import_module("
                         f"{module.rsplit('.', 1)[0]!r})\nimportlib.util.find_spec({module!r})\n"
                         "from support import method_table\n",
                         f"m = importlib.import_module({module!r})\n"
                         f"o = m.{cls[leaf]}\nassert pickle.loads(pickle.dumps(o)) == o\n"
                         f"assert method_table(type(o))\n", [module])


_RL_MODULES = [BRIDGE, RTEX, *SIBLINGS]

IMPORTS = [
    _import_sweep("import qubacache", CACHE, _CACHE_SETUP, _CACHE_WORKS, [CACHE]),
    _import_sweep("import quba_raylib", BRIDGE, _RL_SETUP, RL_WORKS, _RL_MODULES),
    _import_sweep("import qb_render_tex", RTEX, _RL_SETUP, RL_WORKS, _RL_MODULES),
    *(_sibling_sweep(m) for m in SIBLINGS),
]

# Every Python-visible callable of Cache, by position and by keyword (the
# keyword form interns the parameter names on its first call). Each check
# repeats the call normally and asserts the object is whole.
_CACHE_OBJECTS = """
import copy, enum, pickle
# Members listed without a generator: CPython 3.12.1 crashes later when the
# generator of the stock __iter__ fails to be made (see _interpreter_side).
def _iter_members(cls):
    return iter([cls._member_map_[name] for name in cls._member_names_])
enum.EnumType.__iter__ = _iter_members
from quba_ui.fast.qubacache import qubacache as qc
from quba_ui.fast.qubacache.qubacache import Cache, __pyx_unpickle_Cache
from quba_ui.core.enums import CacheType
M = list(CacheType)
import sys, types
class Sub(Cache):
    pass
Sub.__module__ = "faultsweep_subclasses"  # importable, for pickle
sys.modules[Sub.__module__] = types.SimpleNamespace(Sub=Sub)
def whole(c):
    assert type(c.cache) is dict and type(c.cache_default) is dict, (c.cache, c.cache_default)
    assert list(c.cache_default) == M and all(v is None for v in c.cache_default.values())
    return True
"""

_FRESH = "c = Cache()\nc.set(M[0], 1)\nc.set('x', [2])\ns = Sub()\ns.y = 3\n"

CALLS = [
    ("Cache()", "r = Cache()", "assert whole(Cache())"),
    ("Cache.__init__", "c.__init__()", "c.__init__(); assert whole(c) and c.get(M[0]) is None"),
    ("get", "r = c.get(M[0])", "assert c.get(M[0]) == 1 and whole(c)"),
    ("get kw", "r = c.get(type=M[0])", "assert c.get(type=M[0]) == 1 and whole(c)"),
    ("get missing", "r = c.get('nope')", "import pytest\nwith pytest.raises(KeyError):\n    c.get('nope')"),
    ("set", "c.set(M[1], 7)", "c.set(M[1], 7); assert c.get(M[1]) == 7 and whole(c)"),
    ("set kw", "c.set(type=M[1], value=7)", "c.set(type=M[1], value=7); assert c.get(M[1]) == 7"),
    ("get_or_set_val", "r = c.get_or_set_val(M[1], 9)", "assert c.get_or_set_val(M[1], 9) == 9 and whole(c)"),
    ("get_or_set_val kw", "r = c.get_or_set_val(type=M[1], value=9)",
     "assert c.get_or_set_val(type=M[1], value=9) == 9"),
    ("get_or_exec", "r = c.get_or_exec(M[1], lambda: [4])", "assert c.get_or_exec(M[1], lambda: [4]) == [4]"),
    ("get_or_exec kw", "r = c.get_or_exec(type=M[1], func=dict)", "assert c.get_or_exec(type=M[1], func=dict) == {}"),
    ("member name", "r = getattr(c, M[0].name)", "assert getattr(c, M[0].name) == 1 and whole(c)"),
    ("unknown attribute", "r = getattr(c, 'nope', None)", "assert getattr(c, 'nope', 5) == 5"),
    ("subscript", "r = c[M[0]]", "assert c[M[0]] == 1"),
    ("clear", "c.clear()", "c.clear(); assert c.cache == c.cache_default and whole(c)"),
    ("clear_selected", "c.clear_selected()", "c.clear_selected(); assert c.get(M[0]) is None and c.get('x') == [2]"),
    ("clear_selected kw", "c.clear_selected(blacklist=[M[0]], whitelist=['x'])",
     "c.clear_selected(blacklist=[M[0]], whitelist=['x']); assert c.get(M[0]) == 1 and c.get('x') is None"),
    ("copy", "r = c.copy()", "r = c.copy(); assert r.cache == c.cache and r.cache is not c.cache and whole(r)"),
    ("deepcopy", "r = copy.deepcopy(c)", "r = copy.deepcopy(c); assert r.cache == c.cache and whole(r)"),
    ("__deepcopy__ kw", "r = c.__deepcopy__(memo={})", "assert c.__deepcopy__(memo={}).cache == c.cache"),
    ("reduce", "r = c.__reduce__()", "r = c.__reduce__(); assert r[2] == (c.cache, c.cache_default)"),
    ("reduce subclass", "r = s.__reduce__()", "r = s.__reduce__(); assert r[2][2] == {'y': 3}"),
    ("pickle", "r = pickle.loads(pickle.dumps(s))",
     "r = pickle.loads(pickle.dumps(s)); assert r.cache == s.cache and r.y == 3 and type(r) is Sub"),
    ("copy.copy", "r = copy.copy(c)", "r = copy.copy(c); assert r.cache is c.cache"),
    ("setstate", "c.__setstate__(({M[0]: 2}, {}, {}))",
     "c.__setstate__(({M[0]: 2}, {}, None)); assert c.get(M[0]) == 2 and c.cache_default == {}"),
    ("setstate kw", "s.__setstate__(__pyx_state=({}, None, {'z': 1}))",
     "s.__setstate__(__pyx_state=({}, None, {'z': 1})); assert s.z == 1"),
    ("unpickle", "r = __pyx_unpickle_Cache(Sub, 72908734, ({}, None, {'q': 1}))",
     "r = __pyx_unpickle_Cache(Sub, 72908734, ({}, None, {'q': 1})); assert r.q == 1"),
    ("unpickle kw", "r = __pyx_unpickle_Cache(__pyx_type=Cache, __pyx_checksum=1, __pyx_state=None)",
     "import pickle, pytest\nwith pytest.raises(pickle.PickleError):\n"
     "    __pyx_unpickle_Cache(__pyx_type=Cache, __pyx_checksum=1, __pyx_state=None)"),
    ("cache attribute", "c.cache = {}\nc.cache_default = None", "c.cache = {}; c.cache_default = None\n"
     "assert c.cache == {} and c.cache_default is None"),
    ("native new", "r = NEW()", "assert whole(NEW())"),
]

_NATIVE_NEW = """
import ctypes
from support import method_slot
NEW = method_slot(Cache, 6, ctypes.py_object)
"""

_RAISES = {"get missing": "KeyError", "unpickle kw": "PickleError"}

CACHE_CALLS = [Sweep(f"Cache {name}", _CACHE_OBJECTS + (_NATIVE_NEW if "NEW" in action else ""), action,
                     check, prepare=_FRESH, raises=_RAISES.get(name))
               for name, action, check in CALLS]

# The bridge's functions, by keyword (first-use interning) and through the
# conversions that allocate. Each check repeats the call and asserts what the
# recording raylib received.
_BRIDGE_OBJECTS = _RL_SETUP + f"""
bridge = importlib.import_module({BRIDGE!r})
bridge.init_raylib_pointers(rlrec.addresses())
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbshader.qbshader import QbShader
class Tex:
    id, width, height, mipmaps, format = 3, 8, 8, 1, 7
class Target:
    id, texture, depth = 4, Tex(), Tex()
class Plain:
    id, locs = 5, 0
def last(name):
    rows = [c for c in rlrec.calls() if c.name == name]
    assert rows, rlrec.names()
    return rows[-1]
"""

BRIDGE_CALLS = [
    ("init_raylib_pointers kw", "bridge.init_raylib_pointers(pointers={'BeginDrawing': 0})",
     "bridge.init_raylib_pointers(rlrec.addresses()); bridge.begin_drawing(); assert last('BeginDrawing')"),
    ("draw_texture_vec kw", "bridge.draw_texture_vec(texture=Tex(), position=(1.5, 2), color=(1, 2, 3), flip=True)",
     "bridge.draw_texture_vec(Tex(), (1.5, 2), (1, 2, 3), True); assert last('DrawTextureRec')"),
    ("draw_texture_pro", "bridge.draw_texture_pro(Tex(), (0, 0, 8, 8), (1, 2, 3, 4), (0.5, 0.5), 10, (9, 9, 9, 9))",
     "bridge.draw_texture_pro(Tex(), (0, 0, 8, 8), (1, 2, 3, 4), (0.5, 0.5), 10, (9, 9, 9)); "
     "assert last('DrawTexturePro')"),
    ("draw_texture_qbvec_ez", "bridge.draw_texture_qbvec_ez(Tex(), QbVector2(1, 2), False)",
     "bridge.draw_texture_qbvec_ez(Tex(), QbVector2(1, 2), False); assert last('DrawTextureRec')"),
    ("begin_texture_mode", "bridge.begin_texture_mode(Target())",
     "bridge.begin_texture_mode(target=Target()); assert last('BeginTextureMode')"),
    ("clear_background kw", "bridge.clear_background(color=(1, 2, 3, 4))",
     "bridge.clear_background((1, 2, 3)); assert last('ClearBackground')"),
    ("shader values", "bridge.set_shader_value(Plain(), 1, (1.5, 2.5), 1)\n"
     "bridge.set_shader_value_vec2_qbvec(Plain(), 1, QbVector2(1, 2))",
     "bridge.set_shader_value(Plain(), 1, (1.5, 2.5), 1); assert last('SetShaderValue')"),
    ("get_qbshader_location kw", "r = bridge.get_qbshader_location(shader=QbShader(1, 0), name='u_x')",
     "assert bridge.get_qbshader_location(QbShader(1, 0), 'u_x') == -1"),
    ("set_qbshader_value_vec4_v", "bridge.set_qbshader_value_vec4_v(QbShader(1, 0), 2, "
     "[dict(x=1.0, y=2, z=3, w=4)] * 3 + [{'x': 1, 'y': 1, 'z': 1, 'w': 1.5}])",
     "bridge.set_qbshader_value_vec4_v(QbShader(1, 0), 2, [dict(x=1.0, y=2, z=3, w=4)] * 4); "
     "assert last('SetShaderValueV')"),
    ("set_qbshader_value_float_v kw", "bridge.set_qbshader_value_float_v(shader=QbShader(1, 0), loc_index=2, "
     "values=iter([1.5, 2, 3.5]))",
     "bridge.set_qbshader_value_float_v(QbShader(1, 0), 2, (1.5, 2)); assert last('SetShaderValueV')"),
]

BRIDGE_SWEEPS = [Sweep(f"bridge {name}", _BRIDGE_OBJECTS, action, check) for name, action, check in BRIDGE_CALLS]

# The render texture's callables over the recording binding. Each check does
# the work again and asserts that no target was unloaded twice and that the
# objects still work (a failed kill leaves its object loaded, then kills).
_RTEX_OBJECTS = _RL_SETUP + f"""
import copy, gc, pickle
bridge = importlib.import_module({BRIDGE!r})
rtm = importlib.import_module({RTEX!r})
binding = md.rl
bridge.init_raylib_pointers(rlrec.addresses())
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qbrect.qbrect import QbRect
QbRenderTexture = rtm.QbRenderTexture
def sound(*objs):
    for o in objs:
        if o.loaded:
            o.kill()
        assert not o.loaded
    gc.collect()
    assert binding.unloaded_twice() == [], binding.unloaded_twice()
    return True
"""

_RTEX_FRESH = "a = QbRenderTexture(QbVector2(8, 4))\nb = QbRenderTexture(QbVector2(2, 2))\n"

RTEX_CALLS = [
    ("QbRenderTexture()", "r = QbRenderTexture(size=QbVector2(3, 3))",
     "r = QbRenderTexture(size=QbVector2(3, 3)); assert r.loaded and sound(r, a)"),
    ("from_rl_render_texture kw",
     "r = QbRenderTexture.from_rl_render_texture(rl_render_texture=binding.load_render_texture(4, 4))",
     "r = QbRenderTexture.from_rl_render_texture(binding.load_render_texture(4, 4)); assert sound(r)"),
    ("blit kw", "a.blit(qb_texture=b, dest=(1, 2), color=(1, 2, 3))", "a.blit(b, (1, 2)); assert sound(a, b)"),
    ("qbblit", "a.qbblit(b, QbVector2(1, 1), 0, True, QbRect(1, 2, 3, 4))",
     "a.qbblit(b, QbVector2(1, 1)); assert sound(a, b)"),
    ("clear and fill", "a.clear((1, 2, 3))\na.fill(color=(1, 2, 3, 4))", "a.clear((1, 2, 3)); assert sound(a)"),
    ("kill", "a.kill()", "assert sound(a, b)"),
    ("copy", "r = a.copy(flip=False)", "r = a.copy(); assert r.size is a.size and sound(a, r)"),
    ("copy.copy then kill", "r = copy.copy(a)\na.kill()", "r = copy.copy(a); assert sound(a) and not r.loaded"),
    ("kill then wrap", "rt = a.render_texture\na.kill()\nr = QbRenderTexture.from_rl_render_texture(rt)",
     "rt = a.render_texture; a.kill() if a.loaded else None; del a; gc.collect(); "
     "r = QbRenderTexture.from_rl_render_texture(rt); assert not r.loaded and sound(r, b)"),
    ("pickle", "r = pickle.loads(pickle.dumps(a))", "r = pickle.loads(pickle.dumps(a)); assert sound(r, a)"),
    ("setstate kw", "r = QbRenderTexture.__new__(QbRenderTexture)\n"
     "r.__setstate__(__pyx_state=(True, a.render_texture, a.size))",
     "r = QbRenderTexture.__new__(QbRenderTexture); r.__setstate__((True, a.render_texture, None)); "
     "assert sound(r, a)"),
    ("properties", "r = (a.texture, a.id, a.depth, a.width, a.get_rect(), a.get_width(), a.get_height())",
     "assert a.get_rect().w == 8 and a.id == a.render_texture.id and sound(a)"),
    ("with", "with a:\n    a.fast_blit(b, (0, 0))", "with a:\n    a.fast_clear((1, 2, 3))\nassert sound(a, b)"),
    ("fields written", "r = QbRenderTexture.__new__(QbRenderTexture)\nr.render_texture = a.render_texture\n"
     "r.loaded = True", "r = QbRenderTexture.__new__(QbRenderTexture); r.render_texture = a.render_texture; "
     "r.loaded = True; assert sound(r, a)"),
    ("drop", "del a\ngc.collect()", "assert sound(b)"),
]

RTEX_SWEEPS = [Sweep(f"rtex {name}", _RTEX_OBJECTS, action, check, prepare=_RTEX_FRESH)
               for name, action, check in RTEX_CALLS]

# The blits of a source over the binding's own record, the bridge's first
# look at the binding's records among what fails.
_BINDING_BLITS = """md.rl = pyray
try:
    a.fast_blit(s, (1, 2))
    a.blit(s, (1, 2))
    a.qbblit(s, QbVector2(1, 1))
finally:
    md.rl = binding
"""
RTEX_SWEEPS.append(Sweep(
    "rtex blits of the binding's records",
    _RTEX_OBJECTS + """
import pyray
from raylib import ffi
_p = ffi.new("RenderTexture2D *", [5, [7, 8, 4, 1, 7], [6, 8, 4, 1, 19]])
s = QbRenderTexture.from_rl_render_texture(_p[0])
s.loaded = False  # the record is the test's, not the recording binding's
""",
    _BINDING_BLITS,
    "rlrec.clear_log()\n" + _BINDING_BLITS + "assert rlrec.names().count('DrawTextureRec') == 3 and sound(a, b)",
    prepare=_RTEX_FRESH))

SWEEPS = IMPORTS + CACHE_CALLS + BRIDGE_SWEEPS + RTEX_SWEEPS


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mode", choices=("nth", "burst", "both"), default="both")
    ap.add_argument("--max", type=int, default=3000, help="last N tried")
    ap.add_argument("--tail", type=int, default=60, help="stop after this many points in a row that raise nothing")
    ap.add_argument("--only", action="append", default=[], help="sweeps whose name contains this")
    ap.add_argument("--name", action="append", default=[], help="the sweep of exactly this name")
    ap.add_argument("--points", help="start:stop:step instead of 1..max (no early stop)")
    ap.add_argument("--list", action="store_true")
    opts = ap.parse_args(argv)
    chosen = [s for s in SWEEPS if (not opts.only and not opts.name) or any(o in s.name for o in opts.only)
              or s.name in opts.name]
    if opts.list:
        print("\n".join(s.name for s in chosen))
        return 0
    faults = 0
    for s in chosen:
        for mode in ("nth", "burst") if opts.mode == "both" else (opts.mode,):
            if opts.points:
                points = run_sweep(s, range(*map(int, opts.points.split(":"))), mode)
            else:
                points = run_sweep(s, range(1, opts.max + 1), mode, opts.tail)
            bad = [p for p in points if p.fault]
            theirs = [p for p in points if p.interpreter]
            failed = sum(1 for p in points if p.first != s.raises)
            print(f"{s.name:32s} {mode:5s} {len(points):5d} points, {failed:5d} failed attempts, {len(bad)} faults"
                  + (f", {len(theirs)} interpreter faults" if theirs else ""), flush=True)
            for p in bad:
                print(f"    N={p.n}: {p.fault}\n" + textwrap.indent(p.detail.strip(), "        "), flush=True)
            for p in theirs:
                print(f"    N={p.n}: interpreter: {p.interpreter}", flush=True)
            faults += len(bad)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
