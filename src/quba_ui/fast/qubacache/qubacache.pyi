"""Cache: values keyed by the members of CacheType, with memoising getters.

None in the live store means "not computed yet"; any other value (0, False
and "" included) counts as filled. Entry reads and writes while the live
store itself is None raise TypeError.
"""
from typing import Any, Callable, ClassVar, Hashable, SupportsInt

from typing_extensions import CapsuleType, Self, disjoint_base

from quba_ui.core.enums import CacheType as CacheType

@disjoint_base
class Cache:
    """A store with one entry per CacheType member, and memoising getters.

    ``Cache()`` maps every member to None, in both the template
    ``cache_default`` and the live store ``cache``. An entry reads by member
    name (``cache.TEXT_SIZE``), by member (``cache[CacheType.TEXT_SIZE]``) or
    with ``get``. The class defines no length, iteration or ``in``.
    """
    __pyx_vtable__: ClassVar[CapsuleType]
    cache_default: dict[Any, Any] | None
    """The template ``clear()`` restores from: every member -> None. An exact dict or None (TypeError otherwise)."""
    cache: dict[Any, Any] | None
    """The live store; None in it means not yet computed. An exact dict or None (TypeError otherwise)."""
    def __new__(cls, *args: Any, **kwargs: Any) -> Self:
        """An object with both stores None; ``__init__`` fills them."""
    def __init__(self) -> None:
        """Map every CacheType member to None in two new dicts, ``cache_default`` and ``cache``."""
    def get(self, type: Hashable) -> Any:
        """The value stored for the key ``type``, None when not yet computed.

        Any hashable key; KeyError when it is missing, TypeError for None.
        """
    def set(self, type: Hashable, value: Any) -> None:
        """Store ``value`` under the key ``type`` (any hashable key, None included)."""
    def get_or_set_val(self, type: Hashable, value: Any) -> Any:
        """The value stored for ``type``; while it is None, store ``value`` first.

        A ``value`` of None leaves the entry empty. KeyError when ``type`` is not
        a key; nothing is added.
        """
    def get_or_exec(self, type: Hashable, func: Callable[[], Any]) -> Any:
        """The value stored for ``type``; while it is None, store ``func()`` first.

        ``func`` is called without arguments, only while the entry is empty; a
        None result is not kept, so it runs again next time. KeyError when
        ``type`` is not a key; TypeError for None as ``type`` or ``func``.
        """
    def __getattr__(self, type: str) -> Any:
        """``cache[CacheType[name]]`` for a member name, e.g. ``cache.TEXT_SIZE``.

        Other names raise AttributeError; methods and attributes of the class
        win over a member of the same name.
        """
    def __getitem__(self, key: CacheType, /) -> Any:
        """``cache[key]`` for a CacheType member; another key raises TypeError, a missing one KeyError."""
    def clear(self) -> None:
        """Replace the live store by a new shallow copy of ``cache_default``.

        The old dict is not emptied: references to it keep its values.
        """
    def clear_selected(self, blacklist: list[Any] | None = None, whitelist: list[Any] | None = None) -> None:
        """Set to None each key of the live store that ``whitelist`` holds and ``blacklist`` does not.

        An empty or missing whitelist means every CacheType member. Non-empty
        arguments must be exact lists (TypeError). Keys get None, not their
        ``cache_default`` value, and keys missing from the store are not added.
        """
    def copy(self) -> Cache:
        """A new Cache whose live store is a shallow copy of this one's.

        Values are shared, the dicts are not; ``cache_default`` is fresh (every
        member None) and the result is always a plain Cache.
        """
    def __deepcopy__(self, memo: Any) -> Cache:
        """``copy.deepcopy`` support: ``self.copy()``, so values are shared, not deep-copied."""
    def __reduce__(self) -> tuple[Any, ...]:
        """Pickle support: the state is (cache, cache_default); ``copy.copy`` shares both dicts."""
    def __setstate__(self, __pyx_state: tuple[Any, ...]) -> None:
        """Apply a pickled state (cache, cache_default[, instance dict]), each store an exact dict or None."""

def __pyx_unpickle_Cache(
    __pyx_type: type[Cache], __pyx_checksum: SupportsInt, __pyx_state: tuple[Any, ...] | None
) -> Cache:
    """Rebuild a pickled Cache without running ``__init__``; called by ``pickle``.

    A checksum of another state layout raises pickle.PickleError.
    """

__test__: dict[str, object]
