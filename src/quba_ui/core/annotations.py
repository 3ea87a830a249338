"""Type aliases shared by the package's signatures."""
from typing import Union


class Annotations:
    Number = Union[int, float]
    Position = tuple[Number, Number]
    Size = tuple[Number, Number]
    Rect = tuple[Number, Number, Number, Number]
    RGB = tuple[int, int, int]
    RGBA = tuple[int, int, int, int]
    ColorTuple = Union[RGB, RGBA]
