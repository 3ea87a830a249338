"""QbShader: a raylib shader handle (program id, address of its location array)."""
from typing import Any, ClassVar, SupportsInt

from typing_extensions import CapsuleType, Self, disjoint_base

@disjoint_base
class QbShader:
    """A raylib shader handle for the bridge's ``*_qbshader_*`` calls; mutable, compared by value."""
    __pyx_vtable__: ClassVar[CapsuleType]
    __hash__: ClassVar[None]  # type: ignore[assignment]  # mutable, compared by value
    id: int
    """raylib's shader program id (unsigned 32-bit)."""
    locs: int
    """Address of raylib's location array for the shader (0 for none)."""
    def __new__(cls, *args: Any, **kwargs: Any) -> Self:
        """A handle with id 0 and no location array until ``__init__`` sets it."""
    def __init__(self, id: SupportsInt, locs: SupportsInt = 0) -> None:
        """Set the program id and the location array's address: integers (a float raises TypeError), in range."""
    def __repr__(self) -> str:
        """``QbShader(id, 0x<locs>)`` with the class name."""
    def __eq__(self, value: object, /) -> bool:
        """Equal when both are QbShader with the same id and locs."""
    def __ne__(self, value: object, /) -> bool:
        """The negation of ``__eq__``."""
    def __reduce__(self) -> tuple[Any, ...]:
        """Pickle support: rebuilt as ``cls(id, locs)``."""
    @staticmethod
    def create_from_code(vs_code: str | None, fs_code: str | None) -> QbShader:
        """Compile vertex and fragment shader code through the raylib binding into a QbShader.

        None for either stage takes raylib's default; RuntimeError without an open window.
        """
