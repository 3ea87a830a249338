"""Every Python-visible function of the bridge and every method of
QbRenderTexture that reaches raylib, its rows derived from its declaration
(inspect.signature) as test_argument_parsing.py derives its own: called with
valid arguments (found by parameter name) it makes some raylib calls; with
each of those raylib functions' slots empty it refuses with the RuntimeError
naming that function, and with a raylib there that leaves an exception
pending that exception is its failure. Either way nothing reaches raylib
from that step on, and the function's own traceback entry comes first. A new
operation is covered by its declaration alone (a parameter name the table
below does not know fails the test that lists them)."""
import inspect
import itertools

import pytest

import rlrec

import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

from bridge_support import NO_MEMORY, tb_names
from rtex_support import recording

BRIDGE = qr.__name__ + "."
# a render target's life (the binding's calls, recorded too), not raylib's steps
LIFE = ("LoadRenderTexture", "UnloadRenderTexture", "IsWindowReady")
CLS = QbRenderTexture.__module__ + ".QbRenderTexture."


def candidates(fresh):
    """Valid values for each parameter name, tried in order (the first
    combination that returns is the function's valid call)."""
    tex = rlrec.BindingTexture(7, 4, 4, 1, 7)
    return {
        "texture": [tex, fresh()],
        "qb_texture": [fresh()],
        "source_rec": [(0, 0, 4, 4)], "dest_rec": [(1, 2, 4, 4)],
        "position": [(1, 2), QbVector2(1, 2)], "dest": [(1, 2), QbVector2(1, 2)],
        "origin": [(0, 0)], "rotation": [1.5],
        "color": [(1, 2, 3, 4), QbRect(1, 2, 3, 4)],
        "flip": [True], "mode": [1], "blend_mode": [0],
        "target": [fresh()],
        "shader": [QbShader(3, 0), rlrec.BindingShader(3, 0) if hasattr(rlrec, "BindingShader") else QbShader(3, 0)],
        "loc_index": [2], "name": ["u"], "uniform_type": [0],
        "value": [(0.5, 1.5, 2.5, 3.5), 0.5, 3, QbVector2(1, 2)],
        "values": [[0.5, 1.5], [dict(x=1, y=2, z=3, w=4)]],
        "pointers": [rlrec.addresses()],
    }


def declared():
    """(id, function of (self or None), parameter names, dotted name) for every
    function and method that may reach raylib."""
    rows = []
    for name, f in vars(qr).items():
        if callable(f) and getattr(f, "__module__", None) == qr.__name__ and name != "init_raylib_pointers":
            rows.append((f"quba_raylib.{name}", f, False, BRIDGE + name))
    for name, f in vars(QbRenderTexture).items():
        if name.startswith("_") and name not in ("__enter__",):
            continue
        if callable(f) and name not in ("from_rl_render_texture", "kill", "get_rect", "get_height", "get_width"):
            rows.append((f"QbRenderTexture.{name}", f, True, CLS + name))
    return rows


ROWS = declared()


class Display:
    """quba_state.window.display: the texture blits' drawing, which is not raylib's here."""

    def fast_blit_pro(self, texture, dest, flip, color):
        pass


@pytest.fixture
def rl(monkeypatch):
    from quba_ui.core.state import quba_state
    monkeypatch.setattr(quba_state.window, "display", Display())
    yield from recording(monkeypatch, rlrec.RecordingRl())


def fresh():
    return QbRenderTexture(QbVector2(4, 4))


def valid_call(f, method):
    """A call of f with valid arguments, and raylib's log of it."""
    sig = inspect.signature(f)
    params = [p for p in sig.parameters.values() if p.default is inspect.Parameter.empty]
    if method:
        params = params[1:]
    table = candidates(fresh)
    missing = [p.name for p in params if p.name not in table]
    assert not missing, f"no valid argument for parameter(s) {missing} of {f.__qualname__}: add them to candidates()"
    for combo in itertools.product(*(table[p.name] for p in params)):
        obj = fresh() if method else None

        def call(combo=combo, obj=obj):
            return f(obj, *combo) if method else f(*combo)
        rlrec.reset()
        try:
            call()
        except Exception:  # noqa: BLE001 - not a valid combination: the next one
            continue
        return call, [c.name for c in rlrec.calls()]
    raise AssertionError(f"no combination of candidates() makes a valid call of {f.__qualname__}")


def test_every_parameter_has_a_valid_argument(rl):
    for ident, f, method, dotted in ROWS:
        valid_call(f, method)


def raylib_rows():
    return [pytest.param(ident, f, method, dotted, id=ident) for ident, f, method, dotted in ROWS]


@pytest.mark.parametrize("address", [0, NO_MEMORY], ids=["empty", "failing"])
@pytest.mark.parametrize("ident, f, method, dotted", raylib_rows())
def test_each_raylib_step_empty_or_failing(rl, ident, f, method, dotted, address):
    call, log = valid_call(f, method)
    steps = [n for n in dict.fromkeys(log) if n not in LIFE]
    if not steps:
        pytest.skip(f"{ident} draws through quba_state's display, which calls no raylib function here")
    for slot in steps:
        before = log[:log.index(slot)]
        try:
            qr.init_raylib_pointers(dict(rlrec.addresses(), **{slot: address}))
            rlrec.reset()
            with pytest.raises(RuntimeError if address == 0 else MemoryError) as ei:
                call()
        finally:
            qr.init_raylib_pointers(rlrec.addresses())
        if address == 0:
            assert str(ei.value) == (f"raylib function {slot} has no address: "
                                     "pass it to init_raylib_pointers() first"), (ident, slot)
        done = [c.name for c in rlrec.calls() if c.name not in LIFE]
        if ident == "QbRenderTexture.copy":
            # copy draws inside a with block, whose exit ends the target mode
            # even when the step inside it failed
            while done and done[-1] == "EndTextureMode" and done != [n for n in before if n not in LIFE]:
                done.pop()
        assert done == [n for n in before if n not in LIFE], (ident, slot)
        assert tb_names(ei)[0] == dotted, (ident, slot)
