"""Enumerations of the package."""
from enum import Enum, auto


class CacheType(Enum):
    """What a widget's cache holds; every member is a key of each Cache."""

    TEXT_SIZE = auto()
    TEXT_SURFACE = auto()
    RECT = auto()
    FONT = auto()
    COLOR = auto()
    LAYOUT = auto()
    RENDER_TEXTURE = auto()
