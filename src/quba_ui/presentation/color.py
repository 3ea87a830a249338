"""Named colours as (r, g, b, a) tuples of 0-255 ints."""


class Color:
    White = (255, 255, 255, 255)
    Black = (0, 0, 0, 255)
    Red = (255, 0, 0, 255)
    Green = (0, 255, 0, 255)
    Blue = (0, 0, 255, 255)
    Yellow = (255, 255, 0, 255)
    Gray = (128, 128, 128, 255)
    Transparent = (0, 0, 0, 0)
