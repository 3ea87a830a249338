"""Process-wide UI state: the window and its display, which draws textures."""
from typing import Any, SupportsFloat, SupportsIndex

from typing_extensions import TypeAlias

_Num: TypeAlias = SupportsFloat | SupportsIndex

class Display:
    def fast_blit_pro(
        self,
        texture: Any,
        dest: tuple[_Num, _Num] | tuple[_Num, _Num, _Num, _Num] | None,
        flip: object,
        color: tuple[_Num, _Num, _Num] | tuple[_Num, _Num, _Num, _Num] | None,
    ) -> None: ...

class Window:
    display: Display
    def __init__(self) -> None: ...

class State:
    window: Window
    def __init__(self) -> None: ...

quba_state: State
