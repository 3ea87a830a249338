"""Named colours as (r, g, b, a) tuples of 0-255 ints."""
from typing import ClassVar

class Color:
    """Named colours as (r, g, b, a) tuples; alpha 255 is opaque."""
    White: ClassVar[tuple[int, int, int, int]]
    Black: ClassVar[tuple[int, int, int, int]]
    Red: ClassVar[tuple[int, int, int, int]]
    Green: ClassVar[tuple[int, int, int, int]]
    Blue: ClassVar[tuple[int, int, int, int]]
    Yellow: ClassVar[tuple[int, int, int, int]]
    Gray: ClassVar[tuple[int, int, int, int]]
    Transparent: ClassVar[tuple[int, int, int, int]]
