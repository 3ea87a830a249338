"""QbRect: four 32-bit floats, a rectangle or an RGBA colour (x, y, w, h = r, g, b, a)."""
from typing import Any, ClassVar, SupportsFloat, SupportsIndex

from typing_extensions import CapsuleType, Self, disjoint_base

@disjoint_base
class QbRect:
    __pyx_vtable__: ClassVar[CapsuleType]
    __hash__: ClassVar[None]  # type: ignore[assignment]  # mutable, compared by value
    x: float
    y: float
    w: float
    h: float
    def __new__(cls, *args: Any, **kwargs: Any) -> Self: ...
    def __init__(
        self,
        x: SupportsFloat | SupportsIndex,
        y: SupportsFloat | SupportsIndex,
        w: SupportsFloat | SupportsIndex,
        h: SupportsFloat | SupportsIndex,
    ) -> None: ...
    def __repr__(self) -> str: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def union(self, other: QbRect) -> QbRect: ...
    def collide_rect(self, other: QbRect) -> bool: ...
