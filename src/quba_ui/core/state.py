"""Process-wide UI state: the window and its display, which draws textures."""
from quba_ui.core import modules as md

_WHITE = (255, 255, 255, 255)


def _rgba(color):
    if color is None:
        return _WHITE
    if len(color) == 3:
        return (int(color[0]), int(color[1]), int(color[2]), 255)
    if len(color) == 4:
        return tuple(int(c) for c in color)
    raise ValueError(f"color must be (r, g, b) or (r, g, b, a), got {color!r}")


class Display:
    """Draws into whatever raylib target is current (screen or an open texture mode)."""

    def fast_blit_pro(self, texture, dest, flip, color):
        """Draw the whole ``texture`` at ``dest``.

        dest: None (the origin), (x, y) at the texture's size, or (x, y, w, h) scaled
        to w by h. flip mirrors vertically (render textures are stored upside down).
        color: None (opaque white), (r, g, b) or (r, g, b, a).
        """
        rl = md.rl  # read per call: the binding may be replaced
        width, height = texture.width, texture.height
        if dest is None:
            x, y, w, h = 0, 0, width, height
        elif len(dest) == 2:
            (x, y), w, h = dest, width, height
        elif len(dest) == 4:
            x, y, w, h = dest
        else:
            raise ValueError(f"dest must be None, (x, y) or (x, y, width, height), got {dest!r}")
        source = rl.Rectangle(0, 0, width, -height if flip else height)
        rl.draw_texture_pro(texture, source, rl.Rectangle(x, y, w, h), rl.Vector2(0, 0), 0.0,
                            rl.Color(*_rgba(color)))


class Window:
    def __init__(self):
        self.display = Display()


class State:
    def __init__(self):
        self.window = Window()


quba_state = State()
