"""Fixtures and helpers shared by the bridge (quba_raylib) tests.

A test file takes the `raylib` fixture by importing it (it is autouse): the
bridge then calls the recording raylib, whose log starts empty."""
import ctypes
import traceback
from typing import NamedTuple

import pytest

import rlrec

from quba_ui.fast.raylib import quba_raylib as q

PREFIX = "quba_ui.fast.raylib.quba_raylib."

# A C function that sets MemoryError and returns: in a raylib slot it plays a
# raylib that leaves an exception pending.
NO_MEMORY = ctypes.cast(ctypes.pythonapi.PyErr_NoMemory, ctypes.c_void_p).value

# The bridge entries qb_render_tex binds, with their signatures.
RTEX_BINDS = {
    "c_clear_background": "void (PyObject *)",
    "c_draw_texture_rec": "void (PyObject *, PyObject *, PyObject *, PyObject *)",
    "c_draw_texture_vec": "void (PyObject *, PyObject *, PyObject *, int)",
    "begin_texture_mode": "void (PyObject *, int __pyx_skip_dispatch)",
    "clear_background": "void (PyObject *, int __pyx_skip_dispatch)",
    "end_blend_mode": "void (int __pyx_skip_dispatch)",
    "end_texture_mode": "void (int __pyx_skip_dispatch)",
    "begin_blend_mode": "void (int, int __pyx_skip_dispatch)",
    "c_draw_qbtexture_qbvec": "void (struct __pyx_obj_7quba_ui_4fast_11qbrendertex_13qb_render_tex_QbRenderTexture *, "
                              "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *, "
                              "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *, int)",
}


class Pair(NamedTuple):
    """A tuple subclass (a declared tuple is refused, its subclasses too)."""
    x: float
    y: float


class Probe:
    """Records whether any conversion touched it (the fixture clears the record)."""

    touched = False

    def __float__(self):
        Probe.touched = True
        return 0.0

    def __index__(self):
        Probe.touched = True
        return 0


@pytest.fixture(autouse=True)
def raylib():
    q.init_raylib_pointers(rlrec.addresses())
    rlrec.reset()
    Probe.touched = False
    yield
    q.init_raylib_pointers(rlrec.addresses())
    rlrec.reset()


def tb_entries(excinfo):
    """The bridge's traceback entries without the module prefix, outermost first."""
    out, tb = [], excinfo.value.__traceback__
    while tb is not None:
        name = tb.tb_frame.f_code.co_name
        if name.startswith(PREFIX):
            out.append(name[len(PREFIX):])
        tb = tb.tb_next
    return out


def tb_names(excinfo):
    """The package's traceback entries by their full dotted names, outermost first."""
    return [f.name for f in traceback.extract_tb(excinfo.tb) if f.name.startswith("quba_ui.")]


def refused_for_null_slot(slot, call):
    """Empties `slot`, runs `call` and checks that it failed for that slot
    without reaching raylib; returns the exception info for further checks."""
    q.init_raylib_pointers({slot: 0})
    with pytest.raises(RuntimeError) as ei:
        call()
    assert str(ei.value) == f"raylib function {slot} has no address: pass it to init_raylib_pointers() first"
    assert rlrec.calls() == []
    return ei


def only_call():
    """The one call in the recording raylib's log."""
    calls = rlrec.calls()
    assert len(calls) == 1, calls
    return calls[0]
