"""The call bridge into raylib.

Hand it raylib's C function addresses once with ``init_raylib_pointers``;
afterwards every call converts its arguments into raylib's value records and
calls raylib through the stored address. A call that needs a raylib function
whose address was not given raises RuntimeError.

Positions and sizes are pixels in raylib's screen space: origin at the top
left, y down (also inside a render texture's texture mode). Colours are
(r, g, b) or (r, g, b, a) tuples, alpha 255 when left out; each component is
truncated toward zero and its low eight bits kept (255.9 -> 255, 256 -> 0,
-1 -> 255). Tuple parameters take an exact tuple; another type, None, or
fewer items than the vector, rectangle or colour needs raise TypeError, and
extra items are ignored. When an argument fails to convert nothing is drawn.

Texture arguments are duck-typed: any object with the attributes raylib's
records have (the binding's texture and render texture records, a
QbRenderTexture as a render target); a missing one raises AttributeError.
Render textures are stored bottom-up: draw their texture with ``flip`` set (or
a negative source height) to see it upright.
"""
from typing import Iterable, Mapping, Protocol, SupportsFloat, SupportsIndex, SupportsInt, TypeVar

from typing_extensions import CapsuleType, TypeAlias

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

class _TextureLike(Protocol):
    """A texture argument: raylib's Texture2D fields, read by attribute."""
    @property
    def id(self) -> SupportsInt:
        """The GPU texture id (unsigned 32-bit)."""
    @property
    def width(self) -> SupportsInt:
        """Width in pixels (signed 32-bit)."""
    @property
    def height(self) -> SupportsInt:
        """Height in pixels (signed 32-bit)."""
    @property
    def mipmaps(self) -> SupportsInt:
        """Number of mipmap levels."""
    @property
    def format(self) -> SupportsInt:
        """raylib's pixel format code."""

class _RenderTextureLike(Protocol):
    """A render target argument: raylib's RenderTexture2D fields, read by attribute."""
    @property
    def id(self) -> SupportsInt:
        """The framebuffer id (unsigned 32-bit)."""
    @property
    def texture(self) -> _TextureLike:
        """The colour texture drawing goes into."""
    @property
    def depth(self) -> _TextureLike:
        """The depth texture."""

class _ShaderLike(Protocol):
    """A shader argument: raylib's Shader fields, read by attribute (the binding's Shader record serves)."""
    @property
    def id(self) -> SupportsInt:
        """The shader program id (unsigned 32-bit)."""
    @property
    def locs(self) -> SupportsInt:
        """Address of raylib's location array for the shader."""

_Num: TypeAlias = SupportsFloat | SupportsIndex
# Tuples may carry more items than these; the extra ones are not read.
_Vec2: TypeAlias = tuple[_Num, _Num]
_Vec4: TypeAlias = tuple[_Num, _Num, _Num, _Num]
_Rect: TypeAlias = tuple[_Num, _Num, _Num, _Num]
_Color: TypeAlias = tuple[_Num, _Num, _Num] | tuple[_Num, _Num, _Num, _Num]
_Uniform: TypeAlias = tuple[_Num, ...]  # up to four items are sent

# A dict exactly (no other mapping); its values only need __int__. Generic in the
# value type because dict is invariant: dict[str, int] is no dict[str, SupportsInt].
_Address = TypeVar("_Address", bound=SupportsInt)

def init_raylib_pointers(pointers: dict[str, _Address]) -> None:
    """Store the addresses of raylib's C functions, by raylib function name.

    Pass ``quba_ui.core.modules.raylib_function_addresses()`` once the window
    exists; until a function's address is given, the calls that need it raise
    RuntimeError. Only the fourteen names the bridge calls are read; a name left
    out keeps its earlier address. Addresses are trusted, not checked. Raises
    TypeError for anything but an exact dict, OverflowError or TypeError for an
    address that is negative or no integer (the names before it stay stored).
    """
def draw_texture_rec(texture: _TextureLike, source_rec: _Rect, position: _Vec2, color: _Color) -> None:
    """Draw the part ``source_rec`` of ``texture`` with its top left at ``position``, tinted by ``color``.

    ``source_rec`` is (x, y, width, height) in texture pixels, a negative height
    mirroring it top to bottom; ``position`` is (x, y) on the current target
    (raylib DrawTextureRec).
    """
def draw_texture_rec_ez(texture: _TextureLike, source_rec: _Rect, position: _Vec2) -> None:
    """``draw_texture_rec`` tinted opaque white (255, 255, 255, 255)."""
def draw_texture_vec(texture: _TextureLike, position: _Vec2, color: _Color, flip: object) -> None:
    """Draw the whole ``texture`` with its top left at ``position`` (x, y), tinted by ``color``.

    A true ``flip`` negates the source height, mirroring the texture top to
    bottom: set it for a render texture's texture to see it upright.
    """
def draw_texture_vec_ez(texture: _TextureLike, position: _Vec2, flip: object) -> None:
    """``draw_texture_vec`` tinted opaque white (255, 255, 255, 255)."""
def draw_texture_qbvec(texture: _TextureLike, position: QbVector2, color: QbRect, flip: object) -> None:
    """``draw_texture_vec`` with a QbVector2 position and a QbRect tint.

    The position is offset by 0.01 on both axes ((10, 20) is drawn at
    (10.01, 20.01)); the QbRect is read as r, g, b, a from x, y, w, h. Other
    types raise TypeError.
    """

_base_color_qbvec_ez: QbRect
"""The tint of ``draw_texture_qbvec_ez``: QbRect(255, 255, 255, 255), opaque white.

Looked up at every call, so rebinding it changes later draws.
"""

def draw_texture_qbvec_ez(texture: _TextureLike, position: QbVector2, flip: object) -> None:
    """``draw_texture_qbvec`` tinted by the module attribute ``_base_color_qbvec_ez``.

    A value there that is not a QbRect raises TypeError; a deleted one raises
    NameError.
    """
def draw_texture_pro(
    texture: _TextureLike, source_rec: _Rect, dest_rec: _Rect, origin: _Vec2, rotation: SupportsFloat, color: _Color
) -> None:
    """Draw the part ``source_rec`` of ``texture`` scaled into ``dest_rec``, rotated about ``origin``.

    Rectangles are (x, y, width, height) in pixels, a negative source height
    mirroring top to bottom. ``origin`` is the pivot in pixels from the drawn
    rectangle's top left and lands on dest_rec's (x, y); ``rotation`` is in
    degrees, clockwise on the y-down screen (raylib DrawTexturePro).
    """
def begin_blend_mode(mode: SupportsInt) -> None:
    """Switch raylib to blend mode ``mode`` until ``end_blend_mode``.

    ``mode`` is raylib's BlendMode code, passed on unchecked: 0 alpha,
    1 additive, 2 multiplied, 3 add colours, 4 subtract colours, 5 alpha
    premultiply. A float is truncated; TypeError for a non-number,
    OverflowError outside 32 bits.
    """
def end_blend_mode() -> None:
    """End the blend mode (raylib EndBlendMode: back to alpha blending); nothing is paired or checked."""
def begin_texture_mode(target: _RenderTextureLike) -> None:
    """Redirect drawing into the render target ``target`` until ``end_texture_mode``.

    ``target`` needs ``id``, ``texture`` and ``depth`` (a binding render texture,
    or a QbRenderTexture). Coordinates stay y-down from its top left; its image
    is stored bottom-up.
    """
def end_texture_mode() -> None:
    """Send drawing back to the screen (raylib EndTextureMode); texture modes are not stacked."""
def clear_background(color: _Color) -> None:
    """Clear the current target (the screen, or a render texture in texture mode) to ``color``."""
def begin_shader_mode(shader: _ShaderLike) -> None:
    """Draw with ``shader`` until ``end_shader_mode`` (raylib BeginShaderMode).

    ``shader`` needs ``id`` and ``locs`` (the location array's address); a
    negative or too large value raises OverflowError.
    """
def end_shader_mode() -> None:
    """Go back to raylib's default shader (raylib EndShaderMode)."""
def set_shader_value(shader: _ShaderLike, loc_index: SupportsInt, value: _Uniform, uniform_type: SupportsInt) -> None:
    """Set the uniform at ``loc_index`` from up to four items of ``value`` (raylib SetShaderValue).

    ``uniform_type`` is raylib's ShaderUniformDataType code, passed on: 0 to 3
    (float, vec2, vec3, vec4) send the items as 32-bit floats, any other code as
    32-bit ints (a float item then raises TypeError); slots without an item
    are sent as 0. raylib is called even when an item fails to convert; the
    error is raised afterwards.
    """
def set_qbshader_value(shader: QbShader, loc_index: SupportsInt, value: _Uniform, uniform_type: SupportsInt) -> None:
    """``set_shader_value`` on a QbShader (its fields are read directly; None raises TypeError)."""
def get_shader_location(shader: _ShaderLike, name: str) -> int:
    """The location of the uniform ``name`` in ``shader`` (raylib GetShaderLocation).

    raylib's answer is returned unchanged: -1 when there is no such uniform,
    which raises nothing. ``name`` must be a str (sent as UTF-8).
    """
def get_qbshader_location(shader: QbShader, name: str) -> int:
    """``get_shader_location`` on a QbShader (None raises TypeError)."""
def set_shader_value_vec2_qbvec(shader: _ShaderLike, loc_index: SupportsInt, value: QbVector2) -> None:
    """Set a vec2 uniform (type code 1) to a QbVector2's x and y, without the 0.01 drawing offset."""
def set_shader_value_vec2_tuple(shader: _ShaderLike, loc_index: SupportsInt, value: _Vec2) -> None:
    """Set a vec2 uniform (type code 1) to the first two items of ``value``."""
def set_qbshader_value_vec2_qbvec(shader: QbShader, loc_index: SupportsInt, value: QbVector2) -> None:
    """``set_shader_value_vec2_qbvec`` on a QbShader."""
def set_qbshader_value_vec2_tuple(shader: QbShader, loc_index: SupportsInt, value: _Vec2) -> None:
    """``set_shader_value_vec2_tuple`` on a QbShader."""
def set_shader_value_vec4_tuple(shader: _ShaderLike, loc_index: SupportsInt, value: _Vec4) -> None:
    """Set a vec4 uniform (type code 3) to the first four items of ``value``."""
def set_qbshader_value_vec4_tuple(shader: QbShader, loc_index: SupportsInt, value: _Vec4) -> None:
    """``set_shader_value_vec4_tuple`` on a QbShader."""
def set_qbshader_value_vec4_v(
    shader: QbShader, loc_index: SupportsInt, values: Iterable[Mapping[str, _Num]]
) -> None:
    """Set a vec4 array uniform (type code 3) from ``values`` in one raylib SetShaderValueV call.

    Each element is a mapping with the keys x, y, z and w: a missing key raises
    ValueError, a non-mapping TypeError. Nothing is sent when an element fails
    or ``values`` is empty.
    """
def set_qbshader_value_float_v(shader: QbShader, loc_index: SupportsInt, values: Iterable[_Num]) -> None:
    """Set a float array uniform (type code 0) from ``values`` in one raylib SetShaderValueV call.

    Nothing is sent when an item is no number or ``values`` is empty.
    """
def set_shader_value_float(shader: _ShaderLike, loc_index: SupportsInt, value: SupportsFloat) -> None:
    """Set a float uniform (type code 0) to ``value``, narrowed to 32 bits."""
def set_qbshader_value_float(shader: QbShader, loc_index: SupportsInt, value: SupportsFloat) -> None:
    """``set_shader_value_float`` on a QbShader."""
def set_qbshader_value_int(shader: QbShader, loc_index: SupportsInt, value: SupportsInt) -> None:
    """Set an int uniform (type code 4) to ``value``: a float is truncated, OverflowError outside 32 bits."""
def begin_drawing() -> None:
    """Start a frame on the screen (raylib BeginDrawing); end it with ``end_drawing``."""
def end_drawing() -> None:
    """End the frame and show it (raylib EndDrawing)."""

__test__: dict[str, object]
__pyx_capi__: dict[str, CapsuleType]
"""Native entry points for sibling native modules: name -> capsule named by its C signature."""
