"""Helpers shared by the test files: fresh interpreters, allocation counts,
capsules and method tables read through ctypes, and numbers that convert
through one protocol only."""
import ctypes
import enum
import os
import subprocess
import sys
import textwrap
import tracemalloc

from conftest import PKG, ROOT, TIME_SCALE
# The fuzzer's one-protocol numbers serve the tests as they are.
from fuzz.pool import FloatOnly, IndexOnly  # noqa: F401


def run_python(code: str, *flags: str, check: bool = True, timeout: float = 120,
               leaks_checked: bool = True) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter with the package tree on sys.path
    (under the sanitizer, without its leak check at exit unless `leaks_checked`)."""
    env = dict(os.environ)
    if not leaks_checked and "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("detect_leaks=1", "detect_leaks=0")
    env["PYTHONPATH"] = os.pathsep.join([str(PKG), str(ROOT / "tests")])
    proc = subprocess.run([sys.executable, *flags, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, env=env, timeout=timeout * TIME_SCALE)
    if check and proc.returncode != 0:
        raise AssertionError(f"subprocess failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return proc


def python_runs(function, call):
    """How many times the Python code of `function` runs during `call()`."""
    code = function.__code__
    runs = 0

    def profile(frame, event, arg):
        nonlocal runs
        if event == "call" and frame.f_code is code:
            runs += 1

    sys.setprofile(profile)
    try:
        call()
    finally:
        sys.setprofile(None)
    return runs


def allocated_during(call):
    """Peak bytes the interpreter's allocators hand out during `call()`."""
    call()
    tracemalloc.start()
    try:
        call()
        tracemalloc.reset_peak()
        base = tracemalloc.get_traced_memory()[0]
        call()
        return tracemalloc.get_traced_memory()[1] - base
    finally:
        tracemalloc.stop()


# ---- capsules and method tables ------------------------------------------------------
# Own prototypes, so that no test depends on what another set on ctypes.pythonapi.

_py = ctypes.py_object
_api = ctypes.pythonapi
capsule_name = ctypes.PYFUNCTYPE(ctypes.c_char_p, _py)(("PyCapsule_GetName", _api))
capsule_pointer = ctypes.PYFUNCTYPE(ctypes.c_void_p, _py, ctypes.c_char_p)(("PyCapsule_GetPointer", _api))
capsule_context = ctypes.PYFUNCTYPE(ctypes.c_void_p, _py)(("PyCapsule_GetContext", _api))
capsule_destructor = ctypes.PYFUNCTYPE(ctypes.c_void_p, _py)(("PyCapsule_GetDestructor", _api))
capsule_is_valid = ctypes.PYFUNCTYPE(ctypes.c_int, _py, ctypes.c_char_p)(("PyCapsule_IsValid", _api))


def method_table(cls):
    """The address of `cls`'s native method table (its unnamed __pyx_vtable__ capsule)."""
    return capsule_pointer(cls.__dict__["__pyx_vtable__"], None)


def method_slot(cls, index, restype, *argtypes):
    """Entry `index` of `cls`'s method table as a callable (errors raise)."""
    entry = ctypes.c_void_p.from_address(method_table(cls) + index * ctypes.sizeof(ctypes.c_void_p))
    return ctypes.PYFUNCTYPE(restype, *argtypes)(entry.value)


_decref = ctypes.PYFUNCTYPE(None, ctypes.c_void_p)(("Py_DecRef", _api))


def take(address):
    """The object of a new reference returned as an address, that reference released."""
    obj = ctypes.cast(address, _py).value
    _decref(address)
    return obj


# ---- numbers and truth values with one protocol ---------------------------------------
# FloatOnly (__float__ only) and IndexOnly (__index__ only) come from the fuzz pool.

class IntOnly:
    """__int__ only."""

    def __init__(self, v):
        self.v = v

    def __int__(self):
        return self.v


class IntReturnsStr:
    def __int__(self):
        return "7"


class Truth:
    """__bool__ only: answers `value`, or raises it when it is an exception."""

    def __init__(self, value):
        self.value = value

    def __bool__(self):
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value

    def __repr__(self):
        return f"Truth({self.value})"


# ---- blend modes ------------------------------------------------------------------------
# One table for every parameter that takes a blend mode (a native int): what
# raylib receives for each accepted value, and how the others are refused.

class Blend(enum.IntEnum):
    ADDITIVE = 1


BLEND_MODES = [
    (0, 0), (1, 1), (-1, -1), (True, 1), (2.9, 2), (-2.9, -2), (Blend.ADDITIVE, 1), (IntOnly(6), 6),
    (2**31 - 1, 2**31 - 1), (-2**31, -2**31),
]
TOO_LARGE = "value too large to convert to int"
REFUSED_BLEND_MODES = [
    (2**31, OverflowError, TOO_LARGE),
    (-2**31 - 1, OverflowError, TOO_LARGE),
    (2**80, OverflowError, TOO_LARGE),
    (-2**80, OverflowError, TOO_LARGE),
    (IntOnly(2**31), OverflowError, TOO_LARGE),
    ("1", TypeError, "an integer is required"),
    (None, TypeError, "an integer is required"),
    (IntOnly("1"), TypeError, "__int__ returned non-int (type str)"),
    (IntOnly(1.5), TypeError, "__int__ returned non-int (type float)"),
    (float("nan"), ValueError, "cannot convert float NaN to integer"),
]


# The modules with a .pyi stub: the native ones, then the package services.
NATIVE_MODULES = [
    "quba_ui.fast.raylib.quba_raylib",
    "quba_ui.fast.qbrendertex.qb_render_tex",
    "quba_ui.fast.qubacache.qubacache",
    "quba_ui.fast.qbvector2.qbvector2",
    "quba_ui.fast.qbrect.qbrect",
    "quba_ui.fast.qbshader.qbshader",
]
PYTHON_MODULES = [
    "quba_ui.core.modules",
    "quba_ui.core.state",
    "quba_ui.core.enums",
    "quba_ui.core.annotations",
    "quba_ui.presentation.color",
]
