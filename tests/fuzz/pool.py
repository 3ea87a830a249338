"""Hostile values, and generators of arguments of each parameter kind.

Every generator takes a ``random.Random`` and returns a fresh value, so a seed
replays a call exactly.  A generator mostly builds a value of its kind whose
parts are themselves generated (a colour tuple of hostile numbers, a texture
whose ``width`` raises), and now and then anything at all from ``hostile``.

Some values run code while the modules convert them: they raise, return odd
types, or perform a *mutation* (rebind a module global the modules look up by
name, replace a field of the object the call acts on, collect garbage).  The
runner restores the module globals after every call.
"""
from __future__ import annotations

import builtins
import collections
import enum
import fractions
import decimal
import gc
import math
import sys
import types

# ---- what hostile hooks raise ------------------------------------------------------


class Boom(Exception):
    """Raised by hostile hooks."""


class BoomKey(KeyError):
    """A KeyError subclass, raised by mapping lookups."""


class Halt(BaseException):
    """A BaseException outside Exception (like KeyboardInterrupt)."""


def _fresh(exc):
    """A stored exception ready to be raised again: without the traceback and
    context of its last raise, which would otherwise grow with every raise."""
    exc.__traceback__ = None
    exc.__context__ = None
    return exc


# ---- the environment the mutations reach --------------------------------------------


class Env:
    """Modules and classes, filled in by runner.setup(); ``subject`` is the object
    the current call acts on (a Cache or QbRenderTexture), or None."""

    bridge = rtex = cache = modules = state = color = enums = None
    QbVector2 = QbRect = QbShader = QbRenderTexture = Cache = CacheType = None
    rl = None
    subject = None


ENV = Env()


def _rebind(module, name, value):
    if module is not None:
        setattr(module, name, value)


def _unbind(module, name):
    if module is not None and name in vars(module):
        delattr(module, name)


class BrokenAttrs:
    """Every attribute read raises Boom."""

    def __getattr__(self, name):
        raise Boom(name)


class OtherEnum(enum.Enum):
    A = 1
    B = 2


class BadIterEnumLike:
    """Pretends to be CacheType: iteration and the member mapping raise."""

    def __iter__(self):
        raise Boom("iter")

    @property
    def __members__(self):
        raise Boom("members")

    def __getitem__(self, k):
        raise Boom("getitem")


class LazyMd:
    """A package services module whose `rl` is looked up lazily, and whose
    lookup first rewrites the subject's fields (another target, or none)."""

    def __init__(self, fresh):
        self.fresh = fresh

    def __getattr__(self, name):
        if name != "rl":
            raise AttributeError(name)
        s = ENV.subject
        if s is not None and isinstance(s, ENV.QbRenderTexture or ()):
            try:
                s.render_texture = ENV.rl.load_render_texture(2, 2) if self.fresh else None
                s.loaded = self.fresh
            except Exception:
                pass
        return ENV.rl


def _subject_set(name, value):
    s = ENV.subject
    if s is not None:
        try:
            setattr(s, name, value)
        except Exception:
            pass


def _subject_call(name, *args):
    s = ENV.subject
    if s is not None:
        try:
            getattr(s, name)(*args)
        except Exception:
            pass


def _new_rect():
    return ENV.QbRect(1.0, 2.0, 3.0, 4.0)


# name -> action; each performs one mutation when a hostile hook runs.
MUTATIONS = {
    "del-base-color": lambda: _unbind(ENV.bridge, "_base_color_qbvec_ez"),
    "base-color-tuple": lambda: _rebind(ENV.bridge, "_base_color_qbvec_ez", (1, 2, 3)),
    "base-color-none": lambda: _rebind(ENV.bridge, "_base_color_qbvec_ez", None),
    "base-color-new": lambda: _rebind(ENV.bridge, "_base_color_qbvec_ez", _new_rect()),
    "base-color-builtin": lambda: (setattr(builtins, "_base_color_qbvec_ez", _new_rect()),
                                   _unbind(ENV.bridge, "_base_color_qbvec_ez")),
    "del-md": lambda: _unbind(ENV.rtex, "md"),
    "md-broken": lambda: _rebind(ENV.rtex, "md", BrokenAttrs()),
    "md-lazy-new-target": lambda: _rebind(ENV.rtex, "md", LazyMd(True)),
    "md-lazy-no-target": lambda: _rebind(ENV.rtex, "md", LazyMd(False)),
    "rl-broken": lambda: _rebind(ENV.modules, "rl", BrokenAttrs()),
    "del-color": lambda: _unbind(ENV.rtex, "Color"),
    "del-quba-state": lambda: _unbind(ENV.rtex, "quba_state"),
    "quba-state-broken": lambda: _rebind(ENV.rtex, "quba_state", BrokenAttrs()),
    "del-unpickle-rt": lambda: _unbind(ENV.rtex, "__pyx_unpickle_QbRenderTexture"),
    "del-cachetype": lambda: _unbind(ENV.cache, "CacheType"),
    "cachetype-other": lambda: _rebind(ENV.cache, "CacheType", OtherEnum),
    "cachetype-broken": lambda: _rebind(ENV.cache, "CacheType", BadIterEnumLike()),
    "del-unpickle-cache": lambda: _unbind(ENV.cache, "__pyx_unpickle_Cache"),
    "subject-cache-none": lambda: _subject_set("cache", None),
    "subject-cache-empty": lambda: _subject_set("cache", {}),
    "subject-default-none": lambda: _subject_set("cache_default", None),
    "subject-clear": lambda: _subject_call("clear"),
    "subject-init": lambda: _subject_call("__init__") if isinstance(ENV.subject, ENV.Cache or ()) else None,
    "subject-rt-none": lambda: _subject_set("render_texture", None),
    "subject-size-none": lambda: _subject_set("size", None),
    "subject-kill": lambda: _subject_call("kill"),
    "subject-unloaded": lambda: _subject_set("loaded", False),
    "subject-rt-self": lambda: _subject_set("render_texture", ENV.subject),
    "subject-reloaded": lambda: _subject_set("loaded", True),
    "subject-restate-self": lambda: _subject_call("__setstate__", (True, ENV.subject, None)),
    "collect": gc.collect,
}
MUTATION_NAMES = sorted(MUTATIONS)


def mutate(name):
    MUTATIONS[name]()


# ---- classes of hostile objects ------------------------------------------------------


class IntSub(int):
    pass


class FloatSub(float):
    pass


class StrSub(str):
    pass


class TupleSub(tuple):
    pass


class ListSub(list):
    pass


class DictSub(dict):
    pass


class DictMissing(dict):
    """Supplies 7 for absent keys (or raises, when told to)."""

    def __init__(self, *a, raise_=False, **k):
        super().__init__(*a, **k)
        self.raise_ = raise_

    def __missing__(self, key):
        if self.raise_:
            raise Boom(key)
        return 7


Point = collections.namedtuple("Point", "x y z w")


class Hook:
    """An object whose number and truth protocols run a chosen behaviour.

    ``kind`` picks the behaviour of every hook: 'raise' (Boom), 'halt' (a
    BaseException), 'wrong' (returns a value of the wrong type), 'sub' (an
    int/float subclass), 'huge' (an int past 64 bits), 'nan', or 'mutate'
    (performs ``mutation`` and then answers like a plain 3)."""

    def __init__(self, kind, mutation=None, value=3):
        self.kind, self.mutation, self.value = kind, mutation, value

    def _act(self):
        k = self.kind
        if k == "raise":
            raise Boom("hook")
        if k == "halt":
            raise Halt("hook")
        if k == "mutate" and self.mutation:
            mutate(self.mutation)

    def __int__(self):
        self._act()
        return {"wrong": 1.5, "sub": IntSub(4), "huge": 2**80, "nan": 0}.get(self.kind, self.value)

    def __index__(self):
        self._act()
        return {"wrong": "3", "sub": IntSub(4), "huge": 2**80}.get(self.kind, self.value)

    def __float__(self):
        self._act()
        return {"wrong": 2, "sub": FloatSub(1.5), "huge": 1e300, "nan": math.nan}.get(self.kind, float(self.value))

    def __bool__(self):
        self._act()
        return {"wrong": 2, "sub": 1}.get(self.kind, True)  # noqa

    def __len__(self):
        self._act()
        return {"wrong": -1, "huge": 2**70, "sub": IntSub(4)}.get(self.kind, 4)

    def __repr__(self):
        return f"Hook({self.kind!r}, {self.mutation!r})"


class FloatOnly:
    """__float__ only (no __int__, no __index__)."""

    def __init__(self, v):
        self.v = v

    def __float__(self):
        return self.v


class IndexOnly:
    """__index__ only."""

    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class AddHook:
    """A coordinate whose ``+ 0.01`` runs a hook (the bridge adds through __add__)."""

    def __init__(self, result):
        self.result = result

    def __add__(self, other):
        r = self.result
        if isinstance(r, BaseException):
            raise _fresh(r)
        if isinstance(r, str) and r in MUTATIONS:
            mutate(r)
            return 3.0
        return r

    __radd__ = __add__


class Key:
    """A hashable key whose __hash__ / __eq__ run a behaviour; its hash may be
    made to collide with another key's so that dict lookups call __eq__."""

    def __init__(self, hash_value, on_hash=None, on_eq=None, eq_result=False):
        self.h, self.on_hash, self.on_eq, self.eq_result = hash_value, on_hash, on_eq, eq_result

    def _run(self, what):
        if what is None:
            return
        if what == "raise":
            raise Boom("key")
        if what == "halt":
            raise Halt("key")
        if what == "wrong":
            return
        mutate(what)

    def __hash__(self):
        self._run(self.on_hash)
        return self.h

    def __eq__(self, other):
        self._run(self.on_eq)
        if self.on_eq == "wrong":
            return Hook("raise")  # truth of the result raises
        return self.eq_result

    def __repr__(self):
        return f"Key({self.on_hash!r}, {self.on_eq!r})"


class Spoof(Key):
    """A key that passes ``isinstance(key, CacheType)`` through a __class__
    property, so that subscription goes on to the dict lookup with it."""

    @property
    def __class__(self):
        return ENV.CacheType or Key


class Attrs:
    """Duck-typed record: attribute reads come from a dict; a missing name
    raises AttributeError, a name mapped to an exception instance raises it,
    and a name mapped to a mutation name performs it and answers 3."""

    def __init__(self, **fields):
        object.__setattr__(self, "_f", fields)

    def __getattr__(self, name):
        f = object.__getattribute__(self, "_f")
        if name not in f:
            raise AttributeError(name)
        v = f[name]
        if isinstance(v, BaseException):
            raise _fresh(v)
        if isinstance(v, Mut):
            mutate(v.name)
            return v.then
        return v

    def __repr__(self):
        return f"Attrs({object.__getattribute__(self, '_f')!r})"


class Mut:
    """Marks an Attrs field that mutates when read and then answers ``then``."""

    def __init__(self, name, then=3):
        self.name, self.then = name, then

    def __repr__(self):
        return f"Mut({self.name!r})"


class LengthHint:
    """Iterable with a chosen __length_hint__ (or one that raises)."""

    def __init__(self, items, hint):
        self.items, self.hint = items, hint

    def __iter__(self):
        return iter(self.items)

    def __length_hint__(self):
        if isinstance(self.hint, BaseException):
            raise _fresh(self.hint)
        return self.hint


class BadIter:
    """Iterator that yields a few items and then raises."""

    def __init__(self, items, exc):
        self.items, self.exc = list(items), exc

    def __iter__(self):
        return self

    def __next__(self):
        if self.items:
            return self.items.pop(0)
        raise _fresh(self.exc)


def raiser(exc):
    def f(*a, **k):
        raise _fresh(exc)
    return f


def mutator_fn(name, result=5):
    def f(*a, **k):
        mutate(name)
        return result
    return f


# ---- subclasses of the native classes -------------------------------------------------

_subclasses = {}


def _vec_sub():
    if "vec" not in _subclasses:
        class VecSub(ENV.QbVector2):
            """x and y are properties answering whatever the instance was given."""

            x = property(lambda s: _answer(s.__dict__.get("_x", 1.0)))
            y = property(lambda s: _answer(s.__dict__.get("_y", 1.0)))
        _subclasses["vec"] = VecSub
    return _subclasses["vec"]


def _answer(v):
    if isinstance(v, BaseException):
        raise _fresh(v)
    if isinstance(v, Mut):
        mutate(v.name)
        return v.then
    return v


def _rect_sub():
    if "rect" not in _subclasses:
        class RectSub(ENV.QbRect):
            x = property(lambda s: (_ for _ in ()).throw(Boom("x")))
        _subclasses["rect"] = RectSub
    return _subclasses["rect"]


def _shader_sub():
    if "shader" not in _subclasses:
        class ShaderSub(ENV.QbShader):
            pass
        _subclasses["shader"] = ShaderSub
    return _subclasses["shader"]


def rt_sub():
    if "rt" not in _subclasses:
        class RtSub(ENV.QbRenderTexture):
            """Overrides the overridable slots with odd answers."""

            def get_rect(self):
                return (0, 0, 1, 1)

            def get_width(self):
                return "wide"

            def fast_clear(self, color):
                raise Boom("fast_clear override")
        _subclasses["rt"] = RtSub
    return _subclasses["rt"]


# Objects a resurrecting subclass kept from its own __del__: let go of at the
# next one's, so each comes back once and is then destroyed for good.
_resurrected = []


def resurrecting_rt():
    if "resurrect" not in _subclasses:
        class Resurrecting(ENV.QbRenderTexture):
            """Stores itself away from __del__ (once): comes back to life, and
            its end-of-life unload must still happen once."""

            def __del__(self):
                if not getattr(self, "_back", False):
                    self._back = True
                    _resurrected[:] = [self]
        _subclasses["resurrect"] = Resurrecting
    return _subclasses["resurrect"]


def cache_sub():
    if "cache" not in _subclasses:
        class CacheSub(ENV.Cache):
            def copy(self):
                raise Boom("copy override")
        _subclasses["cache"] = CacheSub
    return _subclasses["cache"]


# ---- the hostile pool ------------------------------------------------------------------

INT_BOUNDS = [0, 1, -1, 2, 255, 256, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**32 - 1, 2**32, 2**32 + 5,
              2**63 - 1, 2**63, -2**63, -2**63 - 1, 2**64 - 1, 2**64, -2**64, 2**100, -2**100, 10**400]
FLOATS = [0.0, -0.0, 0.5, -1.5, 255.9, 256.0, 1e10, -1e10, 1e40, -1e40, 3.4028235e38, 1e308, 5e-324,
          2.0**31, -2.0**31 - 1, 2.0**32, 2.0**63, 2.0**64, math.nan, -math.nan, math.inf, -math.inf]
STRINGS = ["", "1", "x", "loc", "\ud800", "a\udfffb", "a\x00b", "\x00", "\u00e9\u4e2d", "x" * 5000]


def _scalar(rng):
    r = rng.random()
    if r < 0.4:
        return rng.choice(INT_BOUNDS)
    if r < 0.8:
        return rng.choice(FLOATS)
    return rng.choice([None, True, False, complex(1, 2), decimal.Decimal("1.5"), fractions.Fraction(1, 3),
                       IntSub(7), FloatSub(2.5), IntSub(2**40)])


def _hook(rng):
    kind = rng.choice(["raise", "raise", "halt", "wrong", "sub", "huge", "nan", "mutate", "mutate", "plain"])
    return Hook(kind, rng.choice(MUTATION_NAMES) if kind == "mutate" else None)


def _native(rng):
    e = ENV
    choices = [
        lambda: e.QbVector2(1.0, 2.0),
        lambda: e.QbRect(1.0, 2.0, 3.0, 4.0),
        lambda: e.QbShader(1, 0),
        lambda: _vec_sub()(1.0, 1.0),
        lambda: _rect_sub()(5.0, 6.0, 7.0, 8.0),
        lambda: _shader_sub()(3, 0),
    ]
    if e.QbRenderTexture is not None:
        choices += [lambda: e.QbRenderTexture.__new__(e.QbRenderTexture), lambda: live_rt(rng)]
    if e.Cache is not None:
        choices += [lambda: e.Cache(), lambda: e.Cache.__new__(e.Cache)]
    return rng.choice(choices)()


def _container(rng):
    n = rng.choice([0, 1, 2, 3, 4, 5, 9])
    item = rng.choice([lambda: rng.randint(-300, 300), lambda: _scalar(rng), lambda: hostile(rng, 1)])
    items = [item() for _ in range(n)]
    return rng.choice([tuple, tuple, list, TupleSub, ListSub, set if _hashable(items) else list,
                       lambda it: iter(list(it)), lambda it: (x for x in it)])(items)


def _hashable(items):
    try:
        hash(tuple(items))
        return True
    except BaseException:  # noqa: BLE001 - hostile hooks
        return False


def hostile(rng, depth=0):
    """Anything at all: scalars at range bounds, odd strings, containers of the
    wrong shape, hooks that raise or mutate, wrong native classes, types."""
    r = rng.random()
    if r < 0.28:
        return _scalar(rng)
    if r < 0.36:
        return rng.choice(STRINGS + [StrSub("x"), b"abc", bytearray(b"ab")])
    if r < 0.55 and depth < 2:
        return _container(rng)
    if r < 0.72:
        return _hook(rng)
    if r < 0.8:
        return _native(rng)
    if r < 0.85:
        return rng.choice([int, float, tuple, object, type, ENV.QbVector2, ENV.QbRect,
                           ENV.QbRenderTexture or int, ENV.Cache or int, OtherEnum])
    if r < 0.9:
        return rng.choice([object(), Ellipsis, NotImplemented, BrokenAttrs(), Attrs(), sys, len,
                           raiser(Boom("call")), lambda: 1])
    if r < 0.95:
        return rng.choice([{}, {"x": 1}, DictSub(a=1), DictMissing(), {1: 2, "y": None}])
    return Key(rng.choice([0, 1, hash("TEXT_SIZE")]), rng.choice([None, "raise", rng.choice(MUTATION_NAMES)]),
               rng.choice([None, "raise", "wrong"]))


# ---- generators per parameter kind ------------------------------------------------------


# How hostile the current call is: every probability of a hostile value is
# scaled by it (0: only well-formed values, some at their range bounds).
LEVEL = 1.0


def maybe(rng, p, build, depth=0):
    """``build()`` with probability 1 - p * LEVEL, else a hostile value."""
    return hostile(rng, depth) if rng.random() < p * LEVEL else build()


def number(rng, p=0.15):
    """A number for a float or int parameter: mostly ordinary, sometimes hostile."""
    r = rng.random()
    if r < p * LEVEL:
        return hostile(rng, 1)
    if r < 0.55:
        return rng.randint(-50, 300)
    if r < 0.8:
        return rng.uniform(-300.0, 300.0)
    if r < 0.9:
        return rng.choice(INT_BOUNDS + FLOATS)
    return rng.choice([True, False, IntSub(3), FloatSub(1.25), FloatOnly(2.5), IndexOnly(6), _hook(rng)])


def int_param(rng):
    return maybe(rng, 0.15, lambda: rng.choice([0, 1, 3, -1, 2, 7, 2.9, True]) if rng.random() < 0.7
                 else number(rng, 0.3))


def bool_param(rng):
    return maybe(rng, 0.1, lambda: rng.choice([True, False, None, 0, 1, "", "x", [], Hook("raise"),
                                               Hook("wrong"), _hook(rng)]))


def tuple_of(rng, n, item=None, p=0.12):
    """A tuple of about ``n`` numbers (sometimes shorter, longer, a list or subclass)."""
    item = item or (lambda: number(rng))

    def build():
        k = n if rng.random() < 0.8 else rng.choice([0, 1, n - 1, n + 1, n + 3])
        items = [item() for _ in range(max(k, 0))]
        r = rng.random()
        if r < 0.9:
            return tuple(items)
        return rng.choice([list, TupleSub, lambda it: Point(*(list(it) + [0] * 4)[:4])])(items)
    return maybe(rng, p, build)


def color(rng):
    return tuple_of(rng, rng.choice([3, 4]), lambda: number(rng) if rng.random() < 0.3 else rng.randint(0, 255))


def texture(rng):
    """A duck-typed texture record (id, width, height, mipmaps, format)."""
    def build():
        r = rng.random()
        if r < 0.15 and ENV.rl is not None:
            return ENV.rl.load_render_texture(rng.randint(1, 64), rng.randint(1, 64)).texture
        fields = {"id": rng.randint(0, 9), "width": rng.randint(1, 64), "height": rng.randint(1, 64),
                  "mipmaps": 1, "format": 7}
        for name in list(fields):
            if rng.random() < 0.12 * LEVEL:
                fields[name] = _field_hostility(rng)
        if rng.random() < 0.05 * LEVEL:
            del fields[rng.choice(list(fields))]
        return Attrs(**fields)
    return maybe(rng, 0.1, build)


def _field_hostility(rng):
    r = rng.random()
    if r < 0.6:
        return number(rng, 0.6)
    if r < 0.75:
        return Boom("attr")
    if r < 0.8:
        return Halt("attr")
    return Mut(rng.choice(MUTATION_NAMES))


def render_target(rng):
    """A duck-typed render target (id, texture, depth), or a QbRenderTexture."""
    def build():
        r = rng.random()
        if r < 0.2 and ENV.QbRenderTexture is not None:
            return live_rt(rng)
        fields = {"id": rng.randint(0, 9), "texture": texture(rng), "depth": texture(rng)}
        if rng.random() < 0.1 * LEVEL:
            fields[rng.choice(list(fields))] = _field_hostility(rng)
        if rng.random() < 0.05 * LEVEL:
            del fields[rng.choice(list(fields))]
        return Attrs(**fields)
    return maybe(rng, 0.1, build)


def qbvec(rng, p=0.12):
    """A QbVector2, or a subclass instance whose x / y are hostile."""
    def build():
        if rng.random() < 1 - 0.25 * LEVEL:
            return ENV.QbVector2(rng.uniform(-100, 100), rng.uniform(-100, 100))
        v = _vec_sub()(0.0, 0.0)
        for name in ("_x", "_y"):
            v.__dict__[name] = rng.choice([
                lambda: number(rng, 0.5), lambda: AddHook(rng.choice([Boom("add"), "x", None, 2**80,
                                                                      rng.choice(MUTATION_NAMES), 4.5])),
                lambda: _field_hostility(rng)])()
        return v
    return maybe(rng, p, build)


def qbrect(rng, p=0.12):
    def build():
        vals = [rng.choice([0.0, 255.0, 128.7, -1.0, 1e10, math.nan, math.inf]) for _ in range(4)]
        return (ENV.QbRect if rng.random() < 0.8 else _rect_sub())(*vals)
    return maybe(rng, p, build)


def qbshader(rng, p=0.12):
    def build():
        cls = ENV.QbShader if rng.random() < 0.8 else _shader_sub()
        return cls(rng.choice([0, 1, 2**32 - 1]), rng.choice([0, 8, 2**64 - 1]))
    return maybe(rng, p, build)


def shader(rng):
    """A duck-typed shader (id, locs)."""
    def build():
        fields = {"id": rng.choice([0, 1, 3.9, 2**32 - 1]), "locs": rng.choice([0, 16, 2**64 - 1])}
        for name in list(fields):
            if rng.random() < 0.2 * LEVEL:
                fields[name] = _field_hostility(rng)
        if rng.random() < 0.05 * LEVEL:
            del fields[rng.choice(list(fields))]
        return Attrs(**fields) if rng.random() < 0.9 else qbshader(rng, 0)
    return maybe(rng, 0.1, build)


def name(rng):
    return maybe(rng, 0.1, lambda: rng.choice(STRINGS + [None, StrSub("u"), "u_time"]))


def vec4_values(rng):
    """What set_qbshader_value_vec4_v takes: an iterable of x/y/z/w mappings."""
    def element():
        r = rng.random()
        if r < 0.7:
            d = {k: number(rng, 0.1) for k in "xyzw"}
            if rng.random() < 0.1:
                del d[rng.choice("xyzw")]
            return rng.choice([dict, dict, dict, DictSub, lambda m: DictMissing(m, raise_=rng.random() < 0.5)])(d)
        if r < 0.8:
            return rng.choice([(1, 2, 3, 4), [1, 2, 3, 4], 5, None, "xyzw", Attrs(x=1)])
        return hostile(rng, 1)
    return _iterable(rng, element)


def float_values(rng):
    return _iterable(rng, lambda: number(rng, 0.1))


def _iterable(rng, element):
    def build():
        items = [element() for _ in range(rng.choice([0, 1, 2, 3, 8]))]
        r = rng.random()
        if r < 0.4:
            return items
        if r < 0.6:
            return tuple(items)
        if r < 0.7:
            return (x for x in items)
        if r < 0.8:
            return LengthHint(items, rng.choice([0, -1, len(items), 10**6, 2**62, 2**70, Boom("hint"),
                                                 Hook("raise")]))
        if r < 0.9:
            return BadIter(items, rng.choice([Boom("next"), StopIteration(), Halt("next")]))
        return rng.choice([ListSub(items), set(range(len(items))), {"x": 1}, "abc", None, 5])
    return maybe(rng, 0.08, build)


def pointers(rng):
    """A dict for init_raylib_pointers: real recorder addresses under right and
    wrong keys, hostile values, foreign keys."""
    import rlrec
    addrs = rlrec.addresses()

    def build():
        d = {}
        for k, v in addrs.items():
            r = rng.random()
            if r < 0.5:
                continue
            if r < 0.85:
                d[k] = v
            else:
                d[k] = rng.choice([v, True, -1, 2**64, 2**63, "x", None, 3.7, IntSub(v), Hook("raise"),
                                   Hook("wrong"), Hook("sub"), Hook("mutate", rng.choice(MUTATION_NAMES), v)])
        for _ in range(rng.choice([0, 0, 1, 2])):
            k = rng.choice(["drawtexturerec", "Other", 5, None, ("a",), "collide"])
            if k == "collide":
                # a key whose hash equals "DrawTextureRec"'s: the lookup calls its __eq__
                d.pop("DrawTextureRec", None)
                k = Key(hash("DrawTextureRec"), None, rng.choice([None, "raise", rng.choice(MUTATION_NAMES)]))
            d[k] = 1
        return DictSub(d) if rng.random() < 0.05 else d
    return maybe(rng, 0.08, build)


# ---- render textures and caches ----------------------------------------------------------


def live_rt(rng):
    """A loaded QbRenderTexture of a small size (through the recording binding)."""
    return ENV.QbRenderTexture(ENV.QbVector2(rng.randint(1, 32), rng.randint(1, 32)))


def rt_subject(rng):
    """The object a QbRenderTexture method runs on: mostly loaded and sound,
    sometimes empty, killed, a subclass, or holding hostile fields."""
    e = ENV
    r = rng.random()
    if r < 0.6 or LEVEL == 0:
        obj = live_rt(rng)
    elif r < 0.68:
        obj = e.QbRenderTexture.__new__(e.QbRenderTexture)
    elif r < 0.75:
        obj = live_rt(rng)
        obj.kill()
    elif r < 0.8:
        obj = rt_sub()(e.QbVector2(rng.randint(1, 9), rng.randint(1, 9)))
    elif r < 0.85:
        obj = resurrecting_rt()(e.QbVector2(rng.randint(1, 9), rng.randint(1, 9)))
    elif r < 0.9:
        # leads back to itself: directly, through a ring, or through a restored state
        obj = e.QbRenderTexture.__new__(e.QbRenderTexture)
        way = rng.randrange(3)
        if way == 0:
            obj.render_texture = obj
        elif way == 1:
            other = e.QbRenderTexture.__new__(e.QbRenderTexture)
            obj.render_texture, other.render_texture = other, obj
        else:
            obj.__setstate__((True, obj, None))
        obj.size = e.QbVector2(4, 4)
    else:
        obj = live_rt(rng)
        if rng.random() < 0.5:
            obj.render_texture = render_target(rng)
        else:
            obj.size = qbvec(rng, 0.0) if rng.random() < 0.8 else None
    return obj


def rt_param(rng, none_ok=True):
    return maybe(rng, 0.12, lambda: rt_subject(rng) if rng.random() < 0.8 else
                 (None if none_ok else live_rt(rng)))


def binding_rt(rng):
    """What from_rl_render_texture wraps: texture.width / texture.height matter."""
    def build():
        if rng.random() < 0.4:
            return ENV.rl.load_render_texture(rng.randint(1, 32), rng.randint(1, 32))
        tex = Attrs(width=number(rng, 0.3), height=number(rng, 0.3), id=rng.randint(0, 5), mipmaps=1, format=7)
        if rng.random() < 0.15:
            tex = rng.choice([None, BrokenAttrs(), Attrs(width=1), Boom("texture")])
        return Attrs(id=rng.choice([rng.randint(1, 40), None, "x", 2**70, Hook("raise")]), texture=tex,
                     depth=texture(rng))
    return maybe(rng, 0.1, build)


def dest(rng):
    return tuple_of(rng, rng.choice([2, 2, 4]), p=0.1)


def cache_subject(rng):
    e = ENV
    r = rng.random()
    if r < 0.75 or LEVEL == 0:
        c = e.Cache()
    elif r < 0.82:
        c = e.Cache.__new__(e.Cache)
    elif r < 0.9:
        c = cache_sub()()
        c.extra = rng.choice([1, [1], None])
    else:
        c = e.Cache()
        c.cache = rng.choice([None, {}, {Key(hash("TEXT_SIZE"), None, "raise"): 1}, {m: 1 for m in e.CacheType}])
        if rng.random() < 0.5:
            c.cache_default = rng.choice([None, {}, {m: 5 for m in e.CacheType}])
    return c


def member(rng):
    return rng.choice(list(ENV.CacheType))


def cache_key(rng):
    def build():
        r = rng.random()
        if r < 0.55:
            return member(rng)
        if r < 0.7:
            return rng.choice(["x", 1, None, (1, 2), 2**70, -0.0, math.nan, "TEXT_SIZE"])
        m = member(rng)
        return rng.choice([Key, Key, Spoof])(hash(m), rng.choice([None, "raise", "halt", rng.choice(MUTATION_NAMES)]),
                                             rng.choice([None, "raise", "wrong", rng.choice(MUTATION_NAMES)]),
                                             rng.random() < 0.3)
    return maybe(rng, 0.1, build)


def member_name(rng):
    return maybe(rng, 0.1, lambda: rng.choice([m.name for m in ENV.CacheType] +
                                              ["get", "cache", "nope", "\ud800", StrSub("FONT"), "__dict__"]))


def cache_value(rng):
    return maybe(rng, 0.3, lambda: rng.choice([None, 0, False, "", 1, [1], {"a": 1}]))


def func(rng):
    def build():
        return rng.choice([lambda: 5, lambda: None, lambda: 0, raiser(Boom("func")), raiser(Halt("func")),
                           mutator_fn(rng.choice(MUTATION_NAMES)), mutator_fn(rng.choice(MUTATION_NAMES), None),
                           len, 5, None])
    return maybe(rng, 0.1, build)


def selection(rng):
    """A black- or whitelist for clear_selected."""
    def build():
        items = [member(rng) if rng.random() < 0.7 else
                 Key(hash(member(rng)), None, rng.choice([None, "raise", rng.choice(MUTATION_NAMES)]))
                 for _ in range(rng.choice([0, 1, 2, 4]))]
        r = rng.random()
        if r < 0.75:
            return items
        return rng.choice([tuple, ListSub, lambda it: set(it) if _hashable(it) else it, lambda it: None,
                           lambda it: True, lambda it: 0])(items)
    return maybe(rng, 0.1, build)


def dict_field(rng):
    def build():
        r = rng.random()
        if r < 0.5:
            return {m: rng.choice([None, 1]) for m in ENV.CacheType}
        return rng.choice([None, {}, DictSub(), DictMissing(), {"x": 1}, [], (1,)])
    return maybe(rng, 0.1, build)


def cache_state(rng):
    def build():
        items = [dict_field(rng), dict_field(rng)]
        if rng.random() < 0.3:
            items.append(rng.choice([{}, {"x": 1}, None, 0, {1: 2}, [1], DictSub(y=2)]))
        if rng.random() < 0.1:
            items = items[:rng.choice([0, 1])]
        return tuple(items) if rng.random() < 0.9 else rng.choice([list(items), TupleSub(items), None])
    return maybe(rng, 0.08, build)


def rt_state(rng):
    def build():
        items = [bool_param(rng), None if rng.random() < 0.3 else render_target(rng),
                 None if rng.random() < 0.3 else qbvec(rng)]
        if rng.random() < 0.3:
            items.append(rng.choice([{}, {"x": 1}, None, 0, {1: 2}, DictSub(y=2)]))
        if rng.random() < 0.1:
            items = items[:rng.choice([0, 1, 2])]
        return tuple(items) if rng.random() < 0.9 else rng.choice([list(items), TupleSub(items), None])
    return maybe(rng, 0.08, build)


def checksum(rng, accepted):
    return maybe(rng, 0.15, lambda: rng.choice(list(accepted) * 3 + [1, -1, 2**64, float(accepted[0]) + 0.9,
                                                                   IntSub(accepted[0]), Hook("wrong"),
                                                                   Hook("sub")]))


def class_param(rng, good):
    return maybe(rng, 0.1, lambda: rng.choice([good, good, good, int, object, type, None, ENV.QbVector2,
                                               ENV.Cache or int, ENV.QbRenderTexture or int,
                                               cache_sub() if good is ENV.Cache else rt_sub()]))


def anything(rng):
    return hostile(rng) if rng.random() < 0.7 else rng.choice([None, 1, (), ValueError, ValueError("x")])
