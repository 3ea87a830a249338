"""Module registry: the raylib Python binding as ``rl``, and raylib's own C entry points.

Read ``rl`` at each use: a replaced binding is then honoured without re-imports.
"""
import pyray as rl

__all__ = ["rl", "RAYLIB_FUNCTION_NAMES", "raylib_function_addresses"]

RAYLIB_FUNCTION_NAMES: tuple[str, ...]
"""The raylib functions the native drawing bridge calls through their addresses."""

def raylib_function_addresses() -> dict[str, int]:
    """Name -> address (int) of each raylib C function in RAYLIB_FUNCTION_NAMES, from the binding's library."""
