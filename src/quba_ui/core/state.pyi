"""Process-wide UI state: the window and its display, which draws textures."""
from typing import Any, SupportsFloat, SupportsIndex

from typing_extensions import TypeAlias

_Num: TypeAlias = SupportsFloat | SupportsIndex

class Display:
    """Draws into whatever raylib target is current (the screen or an open texture mode)."""
    def fast_blit_pro(
        self,
        texture: Any,
        dest: tuple[_Num, _Num] | tuple[_Num, _Num, _Num, _Num] | None,
        flip: object,
        color: tuple[_Num, _Num, _Num] | tuple[_Num, _Num, _Num, _Num] | None,
    ) -> None:
        """Draw the whole ``texture`` at ``dest``, in pixels.

        dest: None (the origin), (x, y) at the texture's size, or (x, y, w, h)
        scaled to w by h; another length raises ValueError. ``flip`` mirrors top
        to bottom (render textures are stored bottom-up). color: None (opaque
        white), (r, g, b) or (r, g, b, a).
        """

class Window:
    """The application window."""
    display: Display
    """What draws textures into the current target."""
    def __init__(self) -> None:
        """A window with its display."""

class State:
    """The package's process-wide state."""
    window: Window
    """The application window."""
    def __init__(self) -> None:
        """State with a new window."""

quba_state: State
"""The one State of the process."""
