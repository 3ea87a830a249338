"""QbVector2: a 2D vector of two doubles with a native method table."""
from typing import Any, ClassVar, SupportsFloat, SupportsIndex

from typing_extensions import CapsuleType, Self, disjoint_base

@disjoint_base
class QbVector2:
    """A 2D vector of two doubles: a position or a size in pixels; mutable, compared by value."""
    __pyx_vtable__: ClassVar[CapsuleType]
    __hash__: ClassVar[None]  # type: ignore[assignment]  # mutable, compared by value
    x: float
    """The x coordinate, or the width."""
    y: float
    """The y coordinate (down on the screen), or the height."""
    def __new__(cls, *args: Any, **kwargs: Any) -> Self:
        """A vector at (0.0, 0.0) until ``__init__`` sets it."""
    def __init__(self, x: SupportsFloat | SupportsIndex, y: SupportsFloat | SupportsIndex) -> None:
        """Set x and y, each converted to float."""
    def __repr__(self) -> str:
        """``QbVector2(x, y)`` with the class name and both floats."""
    def __eq__(self, value: object, /) -> bool:
        """Equal when both are QbVector2 with the same x and y."""
    def __ne__(self, value: object, /) -> bool:
        """The negation of ``__eq__``."""
    def __reduce__(self) -> tuple[Any, ...]:
        """Pickle support: rebuilt as ``cls(x, y)``."""
    def copy(self) -> QbVector2:
        """A new QbVector2 with the same x and y."""
    def sadd(self, x: SupportsFloat | SupportsIndex, y: SupportsFloat | SupportsIndex) -> QbVector2:
        """A new QbVector2 offset by (x, y); this one is unchanged."""
    def get_int_tuple(self) -> tuple[int, int]:
        """(int(x), int(y)): both truncated toward zero."""
