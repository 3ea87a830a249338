"""Recording stand-in for raylib, for tests.

The native library next to this file exports raylib's fourteen bridge entry
points; each call is appended to one ordered log with every argument it got.
``addresses()`` gives what to pass to ``init_raylib_pointers``; ``calls()``
reads the log back as ``Call(name, args)`` values.  ``RecordingRl`` stands in
for the raylib Python binding and writes its own events into the same log.
"""
from __future__ import annotations

import ctypes
import enum
import operator
import pathlib
import struct
from dataclasses import dataclass
from typing import NamedTuple

__all__ = [
    "RAYLIB_NAMES", "Call", "Vector2", "Vector4", "Rectangle", "Texture2D",
    "RenderTexture2D", "Shader", "Color", "CVector2", "CVector4", "CRectangle",
    "CTexture2D", "CRenderTexture2D", "CShader", "CColor", "lib", "addresses",
    "reset", "clear_log", "count", "calls", "names", "note", "set_location_answer",
    "set_location_for", "f32", "floats", "ints", "uniform_size", "record_of",
    "BindingTexture", "BindingRenderTexture", "BlendMode", "RecordingRl",
]

# In the order of the bridge's entry table; a log entry's kind is index + 1.
RAYLIB_NAMES = (
    "DrawTextureRec", "DrawTexturePro", "BeginBlendMode", "EndBlendMode",
    "BeginTextureMode", "EndTextureMode", "ClearBackground", "BeginShaderMode",
    "EndShaderMode", "SetShaderValue", "GetShaderLocation", "BeginDrawing",
    "EndDrawing", "SetShaderValueV",
)
_NOTE_KIND = len(RAYLIB_NAMES) + 1


# ---- records as the log hands them out -------------------------------------------

class Call(NamedTuple):
    name: str
    args: tuple


class Vector2(NamedTuple):
    x: float
    y: float


class Vector4(NamedTuple):
    x: float
    y: float
    z: float
    w: float


class Rectangle(NamedTuple):
    x: float
    y: float
    width: float
    height: float


class Texture2D(NamedTuple):
    id: int
    width: int
    height: int
    mipmaps: int
    format: int


class RenderTexture2D(NamedTuple):
    id: int
    texture: Texture2D
    depth: Texture2D


class Shader(NamedTuple):
    id: int
    locs: int  # address of raylib's location array


class Color(NamedTuple):
    r: int
    g: int
    b: int
    a: int


# ---- the same records as ctypes structures (to call the entry points) ------------

class CVector2(ctypes.Structure):
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float)]


class CVector4(ctypes.Structure):
    _fields_ = [(n, ctypes.c_float) for n in "xyzw"]


class CRectangle(ctypes.Structure):
    _fields_ = [(n, ctypes.c_float) for n in ("x", "y", "width", "height")]


class CTexture2D(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint)] + [
        (n, ctypes.c_int) for n in ("width", "height", "mipmaps", "format")]


class CRenderTexture2D(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint), ("texture", CTexture2D), ("depth", CTexture2D)]


class CShader(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint), ("locs", ctypes.c_void_p)]


class CColor(ctypes.Structure):
    _fields_ = [(n, ctypes.c_ubyte) for n in "rgba"]


class _Entry(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("mode", ctypes.c_int),
        ("loc", ctypes.c_int),
        ("uniform_type", ctypes.c_int),
        ("count", ctypes.c_int),
        ("answer", ctypes.c_int),
        ("rotation", ctypes.c_float),
        ("tint", CColor),
        ("texture", CTexture2D),
        ("target", CRenderTexture2D),
        ("source", CRectangle),
        ("dest", CRectangle),
        ("position", CVector2),
        ("origin", CVector2),
        ("shader", CShader),
        ("a", ctypes.c_longlong),
        ("b", ctypes.c_longlong),
        ("note", ctypes.c_void_p),
        ("data", ctypes.c_void_p),
        ("data_len", ctypes.c_size_t),
    ]


# ---- the library ------------------------------------------------------------------

# PyDLL: its calls keep the interpreter lock, so threads that log through the
# binding never write the (unlocked) log at once; raylib's own entry points are
# called by the modules, under the lock too.
lib = ctypes.PyDLL(str(pathlib.Path(__file__).resolve().with_name("librlrec.so")))

lib.rlrec_note.argtypes = [ctypes.c_char_p, ctypes.c_longlong, ctypes.c_longlong]
lib.rlrec_note.restype = None
lib.rlrec_count.argtypes = []
lib.rlrec_count.restype = ctypes.c_size_t
lib.rlrec_entry_size.argtypes = []
lib.rlrec_entry_size.restype = ctypes.c_size_t
lib.rlrec_entry.argtypes = [ctypes.c_size_t, ctypes.POINTER(_Entry)]
lib.rlrec_entry.restype = ctypes.c_int
lib.rlrec_set_location_answer.argtypes = [ctypes.c_int]
lib.rlrec_set_location_answer.restype = None
lib.rlrec_set_location_for.argtypes = [ctypes.c_char_p, ctypes.c_int]
lib.rlrec_set_location_for.restype = None
for _name in ("rlrec_clear_log", "rlrec_clear_location_answers", "rlrec_reset"):
    getattr(lib, _name).argtypes = []
    getattr(lib, _name).restype = None

if lib.rlrec_entry_size() != ctypes.sizeof(_Entry):
    raise ImportError(
        f"rlrec: log entry is {lib.rlrec_entry_size()} bytes natively, "
        f"{ctypes.sizeof(_Entry)} in Python")


def addresses() -> dict[str, int]:
    """Raylib function name -> address, the dict ``init_raylib_pointers`` takes."""
    return {n: ctypes.cast(getattr(lib, n), ctypes.c_void_p).value for n in RAYLIB_NAMES}


def reset() -> None:
    """Empties the log and forgets every location answer (default back to -1)."""
    lib.rlrec_reset()


def clear_log() -> None:
    """Empties the log only; location answers stay."""
    lib.rlrec_clear_log()


def count() -> int:
    return lib.rlrec_count()


def note(name: str, a: int = 0, b: int = 0) -> None:
    """Appends a caller's own event ``Call(name, (a, b))`` to the log."""
    lib.rlrec_note(name.encode(), a, b)


def set_location_answer(answer: int) -> None:
    """What GetShaderLocation returns for names without an answer of their own."""
    lib.rlrec_set_location_answer(answer)


def set_location_for(name: str, answer: int) -> None:
    """What GetShaderLocation returns for ``name``."""
    lib.rlrec_set_location_for(name.encode(), answer)


# ---- reading the log --------------------------------------------------------------

def _texture(t: CTexture2D) -> Texture2D:
    return Texture2D(t.id, t.width, t.height, t.mipmaps, t.format)


def _rect(r: CRectangle) -> Rectangle:
    return Rectangle(r.x, r.y, r.width, r.height)


def _shader(s: CShader) -> Shader:
    return Shader(s.id, s.locs or 0)


def _color(c: CColor) -> Color:
    return Color(c.r, c.g, c.b, c.a)


def _data(e: _Entry) -> bytes | None:
    return None if not e.data else ctypes.string_at(e.data, e.data_len)


def _location_name(e: _Entry) -> str | None:
    raw = _data(e)
    return None if raw is None else raw[:-1].decode("utf-8", "surrogateescape")


def _note_args(name: str, e: _Entry) -> tuple:
    if name == "LoadRenderTexture":
        return (e.a, e.b)
    if name == "UnloadRenderTexture":
        return (None,) if e.b else (e.a,)
    if name == "IsWindowReady":
        return ()
    return (e.a, e.b)


def _decode(e: _Entry) -> Call:
    kind = e.kind
    if kind == _NOTE_KIND:
        name = ctypes.string_at(e.note).decode()
        return Call(name, _note_args(name, e))
    name = RAYLIB_NAMES[kind - 1]
    if name == "DrawTextureRec":
        args = (_texture(e.texture), _rect(e.source),
                Vector2(e.position.x, e.position.y), _color(e.tint))
    elif name == "DrawTexturePro":
        args = (_texture(e.texture), _rect(e.source), _rect(e.dest),
                Vector2(e.origin.x, e.origin.y), e.rotation, _color(e.tint))
    elif name == "BeginBlendMode":
        args = (e.mode,)
    elif name == "BeginTextureMode":
        t = e.target
        args = (RenderTexture2D(t.id, _texture(t.texture), _texture(t.depth)),)
    elif name == "ClearBackground":
        args = (_color(e.tint),)
    elif name == "BeginShaderMode":
        args = (_shader(e.shader),)
    elif name == "SetShaderValue":
        args = (_shader(e.shader), e.loc, _data(e), e.uniform_type)
    elif name == "GetShaderLocation":
        args = (_shader(e.shader), _location_name(e))
    elif name == "SetShaderValueV":
        args = (_shader(e.shader), e.loc, _data(e), e.uniform_type, e.count)
    else:
        args = ()
    return Call(name, args)


def calls() -> list[Call]:
    """Every logged call, oldest first.

    Arguments per name (records as the namedtuples of this module, floats as
    the float32 received, value bytes as ``bytes`` or None for a null pointer):
    DrawTextureRec (texture, source, position, tint); DrawTexturePro (texture,
    source, dest, origin, rotation, tint); BeginBlendMode (mode,);
    BeginTextureMode (target,); ClearBackground (color,); BeginShaderMode
    (shader,); SetShaderValue (shader, loc, value, uniform_type);
    GetShaderLocation (shader, name); SetShaderValueV (shader, loc, values,
    uniform_type, count); the End*/BeginDrawing calls (); binding events
    LoadRenderTexture (width, height), UnloadRenderTexture (id,) (None when the
    object had no int id), IsWindowReady (); other notes (a, b).
    """
    out = []
    e = _Entry()
    for i in range(lib.rlrec_count()):
        if lib.rlrec_entry(i, ctypes.byref(e)) != 0:
            raise IndexError(i)
        out.append(_decode(e))
    return out


def names() -> list[str]:
    """The names of the logged calls, oldest first."""
    return [c.name for c in calls()]


# ---- helpers for comparing ---------------------------------------------------------

def f32(x: float) -> float:
    """``x`` rounded to single precision, as the recorder reports floats."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def floats(data: bytes) -> tuple[float, ...]:
    """Value bytes read as float32s."""
    return struct.unpack(f"<{len(data) // 4}f", data)


def ints(data: bytes) -> tuple[int, ...]:
    """Value bytes read as signed 32-bit ints."""
    return struct.unpack(f"<{len(data) // 4}i", data)


def uniform_size(uniform_type: int) -> int:
    """Bytes the recorder copies for one value of a raylib uniform type code."""
    return {0: 4, 1: 8, 2: 12, 3: 16, 4: 4, 5: 8, 6: 12, 7: 16}.get(uniform_type, 16)


def record_of(obj):
    """The record the bridge should pass for a binding texture or render texture."""
    if hasattr(obj, "depth"):
        return RenderTexture2D(obj.id, record_of(obj.texture), record_of(obj.depth))
    return Texture2D(obj.id, obj.width, obj.height, obj.mipmaps, obj.format)


# ---- stand-in for the raylib Python binding -----------------------------------------

@dataclass
class BindingTexture:
    id: int
    width: int
    height: int
    mipmaps: int
    format: int


@dataclass
class BindingRenderTexture:
    id: int
    texture: BindingTexture
    depth: BindingTexture


class BlendMode(enum.IntEnum):
    BLEND_ALPHA = 0
    BLEND_ADDITIVE = 1
    BLEND_MULTIPLIED = 2
    BLEND_ADD_COLORS = 3
    BLEND_SUBTRACT_COLORS = 4
    BLEND_ALPHA_PREMULTIPLY = 5
    BLEND_CUSTOM = 6
    BLEND_CUSTOM_SEPARATE = 7


_PIXELFORMAT_R8G8B8A8 = 7
_PIXELFORMAT_DEPTH_24 = 19  # what raylib gives the depth attachment


class RecordingRl:
    """Takes the place of the binding (``md.rl``) and logs its events.

    ``fail_load``, ``fail_unload``, ``fail_window_ready``: an exception
    instance to raise after the event is logged, or None.  ``window_ready`` is
    returned as is by ``is_window_ready``.  A failed unload leaves the target
    loaded.
    """

    BlendMode = BlendMode

    def __init__(self) -> None:
        self.window_ready = True
        self.fail_load: BaseException | None = None
        self.fail_unload: BaseException | None = None
        self.fail_window_ready: BaseException | None = None
        self._next_target_id = 1
        self._next_texture_id = 100
        self._loaded: set[int] = set()
        self._unloaded: set[int] = set()
        self._twice: list[int] = []

    def load_render_texture(self, width, height) -> BindingRenderTexture:
        # The binding takes C ints: a float or None here is the caller's fault.
        width, height = operator.index(width), operator.index(height)
        lib.rlrec_note(b"LoadRenderTexture", width, height)
        if self.fail_load is not None:
            raise self.fail_load
        tid, did = self._next_texture_id, self._next_texture_id + 1
        self._next_texture_id += 2
        rt = BindingRenderTexture(
            self._next_target_id,
            BindingTexture(tid, width, height, 1, _PIXELFORMAT_R8G8B8A8),
            BindingTexture(did, width, height, 1, _PIXELFORMAT_DEPTH_24))
        self._next_target_id += 1
        self._loaded.add(rt.id)
        return rt

    def unload_render_texture(self, render_texture) -> None:
        # a null cffi pointer has no fields to read (cffi would read them at address 0)
        is_null = type(render_texture).__module__ == "_cffi_backend" and not render_texture
        rid = None if is_null else getattr(render_texture, "id", None)
        if type(rid) is not int:
            lib.rlrec_note(b"UnloadRenderTexture", 0, 1)
            raise TypeError(
                f"cannot unload {type(render_texture).__name__!r} as a render texture")
        lib.rlrec_note(b"UnloadRenderTexture", rid, 0)
        if self.fail_unload is not None:
            raise self.fail_unload
        if rid in self._loaded:
            self._loaded.discard(rid)
            self._unloaded.add(rid)
        elif rid in self._unloaded:
            self._twice.append(rid)

    def is_window_ready(self):
        lib.rlrec_note(b"IsWindowReady", 0, 0)
        if self.fail_window_ready is not None:
            raise self.fail_window_ready
        return self.window_ready

    def loaded_ids(self) -> frozenset[int]:
        """Targets loaded through this object and not unloaded yet."""
        return frozenset(self._loaded)

    def unloaded_ids(self) -> frozenset[int]:
        """Targets loaded through this object and unloaded since."""
        return frozenset(self._unloaded)

    def unloaded_twice(self) -> list[int]:
        """Ids unloaded again after their unload, once per extra unload."""
        return list(self._twice)
