"""Type aliases shared by the package's signatures."""
from typing import Union

from typing_extensions import TypeAlias

class Annotations:
    """Namespace of the aliases: numbers, (x, y) positions and sizes, (x, y, w, h) rectangles, colour tuples."""
    Number: TypeAlias = Union[int, float]
    Position: TypeAlias = tuple[Number, Number]
    Size: TypeAlias = tuple[Number, Number]
    Rect: TypeAlias = tuple[Number, Number, Number, Number]
    RGB: TypeAlias = tuple[int, int, int]
    RGBA: TypeAlias = tuple[int, int, int, int]
    ColorTuple: TypeAlias = Union[RGB, RGBA]
