"""QbRect: four 32-bit floats, a rectangle or an RGBA colour (x, y, w, h = r, g, b, a)."""
from typing import Any, ClassVar, SupportsFloat, SupportsIndex

from typing_extensions import CapsuleType, Self, disjoint_base

@disjoint_base
class QbRect:
    """Four 32-bit floats: a rectangle in pixels (x, y, w, h) or a colour (r, g, b, a).

    As a colour the drawing calls truncate each field to its low eight bits.
    Mutable and compared by value.
    """
    __pyx_vtable__: ClassVar[CapsuleType]
    __hash__: ClassVar[None]  # type: ignore[assignment]  # mutable, compared by value
    x: float
    """The left edge; red as a colour."""
    y: float
    """The top edge (y down); green as a colour."""
    w: float
    """The width; blue as a colour."""
    h: float
    """The height; alpha as a colour."""
    def __new__(cls, *args: Any, **kwargs: Any) -> Self:
        """A rectangle of four zeros until ``__init__`` sets it."""
    def __init__(
        self,
        x: SupportsFloat | SupportsIndex,
        y: SupportsFloat | SupportsIndex,
        w: SupportsFloat | SupportsIndex,
        h: SupportsFloat | SupportsIndex,
    ) -> None:
        """Set the four fields, each narrowed to a 32-bit float."""
    def __repr__(self) -> str:
        """``QbRect(x, y, w, h)`` with the class name and the four floats."""
    def __eq__(self, value: object, /) -> bool:
        """Equal when both are QbRect with the same four fields."""
    def __ne__(self, value: object, /) -> bool:
        """The negation of ``__eq__``."""
    def __reduce__(self) -> tuple[Any, ...]:
        """Pickle support: rebuilt as ``cls(x, y, w, h)``."""
    def union(self, other: QbRect) -> QbRect:
        """The smallest QbRect holding this one and ``other``."""
    def collide_rect(self, other: QbRect) -> bool:
        """True when the two rectangles overlap; touching edges do not count."""
