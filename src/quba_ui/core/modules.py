"""Module registry: the raylib Python binding as ``rl``, and raylib's own C entry points.

Code that reaches raylib through this module reads ``modules.rl`` at each use, so a
replaced binding (tests install recording doubles) is honoured without re-imports.
"""
import pyray as rl

from raylib import ffi as _ffi
from raylib import rl as _lib

# The raylib functions the native drawing bridge calls through their addresses.
RAYLIB_FUNCTION_NAMES = (
    "DrawTextureRec",
    "DrawTexturePro",
    "BeginBlendMode",
    "EndBlendMode",
    "BeginTextureMode",
    "EndTextureMode",
    "ClearBackground",
    "BeginShaderMode",
    "EndShaderMode",
    "SetShaderValue",
    "GetShaderLocation",
    "BeginDrawing",
    "EndDrawing",
    "SetShaderValueV",
)


def raylib_function_addresses():
    """Name -> address (int) of raylib's C function, taken from the binding's library."""
    return {
        name: int(_ffi.cast("uintptr_t", _ffi.addressof(_lib, name)))
        for name in RAYLIB_FUNCTION_NAMES
    }


__all__ = ["rl", "RAYLIB_FUNCTION_NAMES", "raylib_function_addresses"]
