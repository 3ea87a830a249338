"""QbRenderTexture: the owner of one off-screen raylib render target.

Sizes and positions are pixels, y down from the top left as on the screen.
A render texture's image is stored bottom-up, so it is drawn with ``flip`` set
to appear upright; every blit here (and ``copy``) defaults to ``flip=True``.
Colours are (r, g, b) or (r, g, b, a) tuples, alpha 255 when left out, each
component truncated toward zero to its low eight bits by the bridge; a QbRect
colour is read as r, g, b, a from x, y, w, h. The checked methods raise
AssertionError "Render texture not loaded" on an object that is not loaded
(also under ``python -O``). Drawing before the bridge's ``init_raylib_pointers``
raises RuntimeError.
"""
from types import TracebackType
from typing import Any, ClassVar, SupportsFloat, SupportsIndex, SupportsInt

from typing_extensions import CapsuleType, Self, TypeAlias, disjoint_base

import quba_ui.core.modules as md
from quba_ui.core.annotations import Annotations as Annotations
from quba_ui.core.state import quba_state as quba_state
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.presentation.color import Color as Color

_Num: TypeAlias = SupportsFloat | SupportsIndex
_Color: TypeAlias = tuple[_Num, _Num, _Num] | tuple[_Num, _Num, _Num, _Num]
# (x, y), or (x, y, width, height) whose width and height are not used
_Dest: TypeAlias = tuple[_Num, _Num] | tuple[_Num, _Num, _Num, _Num]

@disjoint_base
class QbRenderTexture:
    """The owner of one off-screen raylib render target.

    ``QbRenderTexture(size)`` loads a target through the raylib binding (a
    window must be open); ``kill()`` unloads it, and so does dropping the last
    reference while the window is open. As a ``with`` block it redirects
    raylib's drawing into itself.
    """
    __pyx_vtable__: ClassVar[CapsuleType]
    render_texture: Any
    """The raylib binding's render texture held: None until loaded, kept after ``kill()``."""
    size: QbVector2 | None
    """Width and height in pixels as a QbVector2 (x, y), or None; another type raises TypeError."""
    loaded: bool
    """True from loading until ``kill()``."""
    @property
    def texture(self) -> Any:
        """``render_texture.texture``: the colour texture to draw; AttributeError while nothing is held."""
    @property
    def id(self) -> Any:
        """``render_texture.id``: raylib's framebuffer id."""
    @property
    def depth(self) -> Any:
        """``render_texture.depth``: the depth texture."""
    @property
    def width(self) -> Any:
        """``size.x``: the width in pixels."""
    @property
    def height(self) -> Any:
        """``size.y``: the height in pixels."""
    def __new__(cls, *args: Any, **kwargs: Any) -> Self:
        """An empty object: nothing loaded, ``render_texture`` and ``size`` None."""
    def __init__(self, size: QbVector2) -> None:
        """Load a render target of int(size.x) by int(size.y) pixels and keep ``size`` itself.

        ``size`` must be a QbVector2 (TypeError otherwise, None included); errors
        of the binding's ``load_render_texture`` propagate.
        """
    def __del__(self) -> None:
        """Unload a still-loaded target if raylib's window is open and no copy still uses it; raises nothing."""
    @staticmethod
    def from_rl_render_texture(rl_render_texture: Any) -> QbRenderTexture:
        """Wrap a render texture the raylib binding already loaded; nothing new is loaded.

        The size is read from ``rl_render_texture.texture.width`` and ``.height``.
        The result owns the target from then on: ``kill()`` or dropping it unloads it.
        """
    def blit(
        self,
        qb_texture: QbRenderTexture,
        dest: _Dest,
        blend_mode: SupportsInt = 0,
        flip: object = True,
        color: _Color | None = ...,  # Color.White, read when the module starts
    ) -> None:
        """Draw the whole of ``qb_texture`` into this render texture with its top left at ``dest``.

        ``dest`` is (x, y); an (x, y, width, height) tuple is drawn at the
        source's own size (width and height are not read), another length
        raises ValueError. Switches into this target and raylib blend mode
        ``blend_mode`` (0 alpha, 1 additive, ...) for the call. ``flip`` (the
        default) draws the source upright; ``color`` tints, opaque white by
        default. AssertionError when this object is not loaded.
        """
    def qbblit(
        self,
        qb_texture: QbRenderTexture,
        dest: QbVector2,
        blend_mode: SupportsInt = 0,
        flip: object = True,
        color: QbRect | None = ...,  # QbRect(255, 255, 255, 0): white with alpha 0
    ) -> None:
        """``blit`` at a QbVector2 position with a QbRect tint.

        The position is offset by 0.01 on both axes; the QbRect is read as
        r, g, b, a. The default tint is QbRect(255, 255, 255, 0): white with
        alpha 0. None as ``qb_texture``, ``dest`` or ``color`` raises TypeError.
        """
    def fast_blit(
        self, qb_texture: QbRenderTexture | None, dest: _Dest | None, flip: object = True, color: _Color | None = ...
    ) -> None:
        """``blit`` into the current target, switching neither target nor blend mode.

        Meant for use inside a ``with`` block of the target; runs no loaded check.
        """
    def blit_texture(
        self,
        texture: object,
        dest: tuple[Any, ...] | None,
        blend_mode: SupportsInt = 0,
        flip: object = True,
        color: tuple[Any, ...] | None = ...,
    ) -> None:
        """Draw any texture into this render texture through the window's display.

        Switches target and blend mode as ``blit`` does and hands ``texture``,
        ``dest``, ``flip`` and ``color`` unchanged to
        ``quba_state.window.display.fast_blit_pro``. ``dest`` and ``color`` must
        be exact tuples or None (TypeError).
        """
    def fast_blit_texture(
        self, texture: object, dest: tuple[Any, ...] | None, flip: object = True, color: tuple[Any, ...] | None = ...
    ) -> None:
        """``blit_texture`` into the current target, switching neither target nor blend mode; no loaded check."""
    def clear(self, color: _Color) -> None:
        """Clear this whole render texture to ``color``, switching into it for the call.

        AssertionError when not loaded; TypeError for a colour that is None or
        not a tuple of at least three numbers.
        """
    def fast_clear(self, color: _Color) -> None:
        """Clear the current target to ``color`` without switching into this one.

        That is this render texture inside its own ``with`` block. Still raises
        AssertionError when this object is not loaded.
        """
    def fill(self, color: _Color) -> None:
        """Fill this whole render texture with ``color``: the same as ``clear``."""
    def kill(self) -> None:
        """Unload the render target now; ``loaded`` becomes False.

        AssertionError when not loaded (never loaded, or killed already). Copies
        naming the same target (``copy.copy``, pickling) become not loaded too.
        """
    def get_rect(self) -> QbRect:
        """A new QbRect(0, 0, width, height) covering this render texture, from ``size``."""
    def get_height(self) -> float:
        """``size.y`` as a float: the height in pixels (AttributeError while ``size`` is None)."""
    def get_width(self) -> float:
        """``size.x`` as a float: the width in pixels (AttributeError while ``size`` is None)."""
    def copy(self, flip: object = True) -> QbRenderTexture:
        """A new render texture of the same size holding this one's pixels.

        The new target is cleared to transparent black, then this texture is
        drawn into it at (0, 0) with alpha blending: upright with ``flip`` (the
        default), mirrored top to bottom without. The copy shares the ``size``
        object. AssertionError when not loaded.
        """
    def __enter__(self) -> Self:
        """Redirect raylib's drawing into this render texture and return it; AssertionError when not loaded."""
    def __exit__(
        self, exc_type: type[BaseException] | None, exc_val: BaseException | None, exc_tb: TracebackType | None
    ) -> None:
        """End texture mode: drawing goes back to the screen, not to an outer block's target.

        An exception from the block is never suppressed.
        """
    def __reduce__(self) -> tuple[Any, ...]:
        """Pickle support: the state is (loaded, render_texture, size); restoring it loads nothing.

        A restored or ``copy.copy`` object names the same target as the original.
        """
    def __setstate__(self, __pyx_state: tuple[Any, ...]) -> None:
        """Apply a pickled state (loaded, render_texture, size[, instance dict]); nothing is loaded."""

def __pyx_unpickle_QbRenderTexture(
    __pyx_type: type[QbRenderTexture], __pyx_checksum: SupportsInt, __pyx_state: tuple[Any, ...] | None
) -> QbRenderTexture:
    """Rebuild a pickled QbRenderTexture without loading anything; called by ``pickle``.

    A checksum of another state layout raises pickle.PickleError.
    """

__test__: dict[str, object]
