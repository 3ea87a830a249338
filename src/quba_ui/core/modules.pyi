"""Module registry: the raylib Python binding as ``rl``, and raylib's own C entry points."""
import pyray as rl

__all__ = ["rl", "RAYLIB_FUNCTION_NAMES", "raylib_function_addresses"]

RAYLIB_FUNCTION_NAMES: tuple[str, ...]

def raylib_function_addresses() -> dict[str, int]: ...
