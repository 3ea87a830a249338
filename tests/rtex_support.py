"""Fixtures and helpers shared by the render texture tests (holds no tests).

Every test that draws uses ``rl``: the recording raylib stands in for the
binding (``md.rl``) and for raylib's own functions, and its log starts empty.
"""
import ctypes
import gc
import sys
import traceback

import pytest

import rlrec
from rlrec import Call, Color, Rectangle, Vector2, f32

import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbrendertex import qb_render_tex as rtm
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

from support import method_slot, take  # noqa: F401  (take: the tests' import)

PREFIX = "quba_ui.fast.qbrendertex.qb_render_tex."
CLS = PREFIX + "QbRenderTexture."
WHITE = Color(255, 255, 255, 255)
NOT_LOADED = "Render texture not loaded"

py = ctypes.py_object


def recording(monkeypatch, binding):
    """Puts `binding` in place as md.rl, raylib's entry points recorded, the log
    empty; yields it (the body of a fixture)."""
    monkeypatch.setattr(md, "rl", binding)
    qr.init_raylib_pointers(rlrec.addresses())
    gc.collect()
    rlrec.reset()
    yield binding
    gc.collect()
    rlrec.reset()


@pytest.fixture
def rl(monkeypatch):
    """A fresh recording binding as md.rl, raylib's entry points recorded too."""
    yield from recording(monkeypatch, rlrec.RecordingRl())


def make(w=64, h=32):
    """A loaded render texture (its LoadRenderTexture is in the log)."""
    return QbRenderTexture(QbVector2(w, h))


def calls():
    return rlrec.calls()


def fresh():
    """The log so far, emptied."""
    out = rlrec.calls()
    rlrec.clear_log()
    return out


def target(obj):
    """The BeginTextureMode record of obj's render target."""
    return rlrec.record_of(obj.render_texture)


def tex(obj):
    """The record of obj's colour texture."""
    return rlrec.record_of(obj.render_texture.texture)


def begin_target(obj):
    return Call("BeginTextureMode", (target(obj),))


def draw_rec(src_obj, w, h, x, y, tint=WHITE):
    return Call("DrawTextureRec", (tex(src_obj), Rectangle(0.0, 0.0, f32(w), f32(h)),
                                   Vector2(f32(x), f32(y)), tint))


BLEND0 = Call("BeginBlendMode", (0,))
END_BLEND = Call("EndBlendMode", ())
END_TARGET = Call("EndTextureMode", ())
READY = Call("IsWindowReady", ())


def unload(obj_or_id):
    rid = obj_or_id if isinstance(obj_or_id, int) else obj_or_id.render_texture.id
    return Call("UnloadRenderTexture", (rid,))


def unloads():
    return [c for c in rlrec.calls() if c.name == "UnloadRenderTexture"]


def tb_names(excinfo):
    """The dotted names of the module's traceback entries, outermost first."""
    return [f.name[len(PREFIX):] for f in traceback.extract_tb(excinfo.value.__traceback__)
            if f.name.startswith(PREFIX)]


# ---- the native method table, called through ctypes --------------------------------

SLOT_TYPES = {
    0: (None, [py, py, py, ctypes.c_int, py]),                # c_fast_blit
    1: (None, [py, py, py, ctypes.c_int, py]),                # c_fast_blit_texture
    2: (None, [py, py, py, ctypes.c_int, ctypes.c_int, py]),  # c_fast_qbblit
    3: (None, [py, py]),                                      # c_fast_clear
    4: (None, [py, py]),                                      # c_clear
    5: (None, [py, py, ctypes.c_int]),                        # clear
    6: (None, [py, py, ctypes.c_int]),                        # fast_clear
    7: (None, [py, py, ctypes.c_int]),                        # fill
    8: (None, [py, ctypes.c_int]),                            # kill
    9: (py, [py, ctypes.c_int]),                              # get_rect
    10: (ctypes.c_double, [py, ctypes.c_int]),                # get_height
    11: (ctypes.c_double, [py, ctypes.c_int]),                # get_width
    12: (ctypes.c_void_p, [py]),                              # c_get_texture
    13: (ctypes.c_void_p, [py]),                              # new
}


def slot(index):
    """Slot `index` of QbRenderTexture's method table as a callable (errors raise)."""
    restype, argtypes = SLOT_TYPES[index]
    return method_slot(QbRenderTexture, index, restype, *argtypes)


def refcount(obj):
    return sys.getrefcount(obj) - 1


__all__ = [name for name in dir() if not name.startswith("__")]


def usable(obj):
    """Whether obj's own loaded check passes (nothing reaches raylib otherwise)."""
    try:
        with obj:
            pass
        return True
    except AssertionError as e:
        assert str(e) == NOT_LOADED
        return False


def written_loaded(rt, w=4, h=4):
    """A render texture whose target is `rt` as written, loaded (no record joined by a load)."""
    obj = QbRenderTexture.__new__(QbRenderTexture)
    obj.size = QbVector2(w, h)
    obj.render_texture = rt
    obj.loaded = True
    return obj
