"""Python arguments -> raylib records: what the recording raylib receives, and
how each converter fails (type, message, traceback entries, raylib uncalled)."""
import ctypes
import decimal
import fractions
import math
import sys
import pytest

import rlrec
from rlrec import BindingRenderTexture, BindingTexture, Color, Rectangle, Texture2D, Vector2, f32

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as q

from bridge_support import only_call, raylib, tb_entries  # noqa: F401  (raylib: autouse)
from support import IndexOnly, IntOnly, IntReturnsStr

TEX = BindingTexture(7, 64, 32, 1, 7)
TEX_REC = Texture2D(7, 64, 32, 1, 7)
SRC = (0, 0, 32, 32)


_as_double = ctypes.pythonapi.PyFloat_AsDouble
_as_double.restype = ctypes.c_double
_as_double.argtypes = [ctypes.py_object]


def float_rule(v):
    """Python's float conversion as the C API does it (no string parsing)."""
    return _as_double(v)


def python_error(fn):
    """The (type, message) Python itself gives for `fn()`."""
    try:
        fn()
    except Exception as e:  # noqa: BLE001 - any failure is what we compare with
        return type(e), str(e)
    raise AssertionError("expected a failure")


class Spy:
    """A number whose conversions are logged."""

    def __init__(self, log, name, value=1.0):
        self.log, self.name, self.value = log, name, value

    def __float__(self):
        self.log.append(self.name)
        return float(self.value)

    def __int__(self):
        self.log.append(self.name)
        return int(self.value)


class Bad:
    def __float__(self):
        raise ValueError("bad item")

    def __int__(self):
        raise ValueError("bad item")


class LoggedTexture:
    """A texture whose attribute reads are logged; `fail` maps a name to a value."""

    def __init__(self, log, **values):
        self._log = log
        self._values = dict(id=1, width=2, height=3, mipmaps=4, format=5) | values

    def __getattr__(self, name):
        self._log.append(name)
        if name not in self._values:
            raise AttributeError(f"no {name}")
        return self._values[name]


# ---- _get_c_texture ----------------------------------------------------------

@pytest.mark.parametrize("fields, record", [
    ((7, 64, 32, 1, 7), (7, 64, 32, 1, 7)),
    ((0, 0, 0, 0, 0), (0, 0, 0, 0, 0)),
    ((4294967295, 2147483647, -2147483648, -1, -1), (4294967295, 2147483647, -2147483648, -1, -1)),
    ((True, 64.9, -3.7, IntOnly(9), IntOnly(-2)), (1, 64, -3, 9, -2)),
    ((IntOnly(4294967295), False, 1, 1, 1), (4294967295, 0, 1, 1, 1)),
], ids=["plain", "zeros", "limits", "through-int", "uint-through-int"])
def test_texture_fields(fields, record):
    q.draw_texture_rec(BindingTexture(*fields), SRC, (0, 0), (0, 0, 0))
    assert only_call().args[0] == Texture2D(*record)


def test_texture_attributes_are_read_in_order_once():
    log = []
    q.draw_texture_rec(LoggedTexture(log), SRC, (0, 0), (0, 0, 0))
    assert log == ["id", "width", "height", "mipmaps", "format"]
    assert only_call().args[0] == Texture2D(1, 2, 3, 4, 5)


TEXTURE_FAILURES = [
    ("id", -1, OverflowError, "can't convert negative value to unsigned int"),
    ("id", -2**70, OverflowError, "can't convert negative value to unsigned int"),
    ("id", 4294967296, OverflowError, "value too large to convert to unsigned int"),
    ("width", 2**31, OverflowError, "value too large to convert to int"),
    ("height", -2**31 - 1, OverflowError, "value too large to convert to int"),
    ("mipmaps", "1", TypeError, "an integer is required"),
    ("mipmaps", None, TypeError, "an integer is required"),
    ("format", IntReturnsStr(), TypeError, "__int__ returned non-int (type str)"),
    ("format", Bad(), ValueError, "bad item"),
    ("width", IntOnly(2**31), OverflowError, "value too large to convert to int"),
    ("id", IntOnly(-1), OverflowError, "can't convert negative value to unsigned int"),
]


@pytest.mark.parametrize("attr, value, exc, message", TEXTURE_FAILURES)
def test_texture_field_failure_stops_reading(attr, value, exc, message):
    log = []
    with pytest.raises(exc) as ei:
        q.draw_texture_rec(LoggedTexture(log, **{attr: value}), SRC, (0, 0), (0, 0, 0))
    assert str(ei.value) == message
    order = ["id", "width", "height", "mipmaps", "format"]
    assert log == order[:order.index(attr) + 1]
    assert tb_entries(ei) == ["draw_texture_rec", "draw_texture_rec", "c_draw_texture_rec", "_get_c_texture"]
    assert rlrec.calls() == []


def test_texture_missing_attribute_after_three_reads():
    log = []
    tex = LoggedTexture(log)
    del tex._values["mipmaps"]
    with pytest.raises(AttributeError, match="^no mipmaps$"):
        q.draw_texture_rec(tex, SRC, (0, 0), (0, 0, 0))
    assert log == ["id", "width", "height", "mipmaps"]
    assert rlrec.calls() == []


def test_texture_missing_attribute_keeps_pythons_message():
    class NoFormat:
        id, width, height, mipmaps = 1, 2, 3, 4

    with pytest.raises(AttributeError) as ei:
        q.draw_texture_rec(NoFormat(), SRC, (0, 0), (0, 0, 0))
    assert (AttributeError, str(ei.value)) == python_error(lambda: NoFormat().format)
    assert rlrec.calls() == []


class Bare:
    """Has only the attributes given to it."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)


class NoY(QbVector2):
    @property
    def y(self):
        raise AttributeError("no y here")


# Each call reads one attribute that is missing; the error must carry the
# object and the name as Python's own lookup leaves them (tracebacks build
# their "did you mean" hint from them).
@pytest.mark.parametrize("call, owner, name", [
    (lambda o: q.draw_texture_rec(o, SRC, (0, 0), (0, 0, 0)), Bare(id=1, width=2, height=3, mipmaps=4), "format"),
    (lambda o: q.begin_texture_mode(o), Bare(id=1, texture=TEX), "depth"),
    (lambda o: q.set_shader_value_float(o, 0, 1.0), Bare(id=1), "locs"),
    (lambda o: q.draw_texture_qbvec(TEX, o, QbRect(0, 0, 0, 0), False), NoY(1.0, 2.0), "y"),
    (lambda o: q.set_shader_value_vec2_qbvec(Bare(id=1, locs=0), 0, o), NoY(1.0, 2.0), "y"),
], ids=["texture", "render texture", "shader", "position", "uniform vector"])
def test_missing_attribute_error_names_object_and_attribute(call, owner, name):
    with pytest.raises(AttributeError) as ei:
        call(owner)
    assert ei.value.name == name
    assert ei.value.obj is owner


# ---- _get_c_render_texture -----------------------------------------------------

def test_render_texture_record():
    rt = BindingRenderTexture(4294967295, BindingTexture(1, 2, 3, 4, 5), BindingTexture(6, -7, 8, -9, 10))
    q.begin_texture_mode(rt)
    assert only_call() == ("BeginTextureMode", (rlrec.RenderTexture2D(
        4294967295, Texture2D(1, 2, 3, 4, 5), Texture2D(6, -7, 8, -9, 10)),))


class LoggedTarget:
    def __init__(self, log, **values):
        self._log = log
        self._values = dict(id=1, texture=BindingTexture(2, 3, 4, 5, 6),
                            depth=BindingTexture(7, 8, 9, 10, 11)) | values

    def __getattr__(self, name):
        self._log.append(name)
        if name not in self._values:
            raise AttributeError(f"no {name}")
        return self._values[name]


@pytest.mark.parametrize("values, exc, message, read, entries", [
    (dict(id=-1), OverflowError, "can't convert negative value to unsigned int", ["id"],
     ["_get_c_render_texture"]),
    (dict(texture=None), AttributeError, "'NoneType' object has no attribute 'id'", ["id", "texture"],
     ["_get_c_render_texture", "_get_c_texture"]),
    (dict(texture=BindingTexture(1, 2**31, 1, 1, 1)), OverflowError, "value too large to convert to int",
     ["id", "texture"], ["_get_c_render_texture", "_get_c_texture"]),
    (dict(depth=BindingTexture(-1, 1, 1, 1, 1)), OverflowError, "can't convert negative value to unsigned int",
     ["id", "texture", "depth"], ["_get_c_render_texture", "_get_c_texture"]),
], ids=["id", "texture-none", "texture-field", "depth-field"])
def test_render_texture_failures(values, exc, message, read, entries):
    log = []
    with pytest.raises(exc) as ei:
        q.begin_texture_mode(LoggedTarget(log, **values))
    assert str(ei.value) == message
    assert log == read
    assert tb_entries(ei) == ["begin_texture_mode", "begin_texture_mode"] + entries
    assert rlrec.calls() == []


def test_render_texture_missing_depth():
    log = []
    target = LoggedTarget(log)
    del target._values["depth"]
    with pytest.raises(AttributeError, match="^no depth$") as ei:
        q.begin_texture_mode(target)
    assert log == ["id", "texture", "depth"]
    assert tb_entries(ei) == ["begin_texture_mode", "begin_texture_mode", "_get_c_render_texture"]
    assert rlrec.calls() == []


# ---- set_rectangle_1tuple ----------------------------------------------------

@pytest.mark.parametrize("rect, expected", [
    ((0, 0, 32, 32), (0, 0, 32, 32)),
    ((0, 0, 32, 32, 99), (0, 0, 32, 32)),
    ((0.1, -2.5, 1e-3, 3), (f32(0.1), -2.5, f32(1e-3), 3)),
    ((True, IndexOnly(5), fractions.Fraction(1, 3), 2**40), (1, 5, f32(1 / 3), 2.0**40)),
    ((1e39, -1e39, 16777217, 0.0), (math.inf, -math.inf, 16777216.0, 0.0)),
], ids=["ints", "extra-item", "floats", "protocols", "narrowed"])
def test_rectangle_items(rect, expected):
    q.draw_texture_rec(TEX, rect, (0, 0), (0, 0, 0))
    assert only_call().args[1] == Rectangle(*expected)


@pytest.mark.parametrize("rect, exc, message, own_entry", [
    (None, TypeError, "'NoneType' object is not subscriptable", True),
    ((), TypeError, "tuple of at least 4 items expected, got 0", True),
    ((1, 2, 3), TypeError, "tuple of at least 4 items expected, got 3", True),
    (("a", 0, 0, 0), TypeError, "must be real number, not str", False),
    ((0, 10**400, 0, 0), OverflowError, "int too large to convert to float", False),
    ((0, 0, "a", 0), TypeError, "must be real number, not str", True),
    ((0, 0, 0, Bad()), ValueError, "bad item", True),
], ids=["none", "empty", "short", "item0", "item1", "item2", "item3"])
def test_rectangle_failures(rect, exc, message, own_entry):
    with pytest.raises(exc) as ei:
        q.draw_texture_rec(TEX, rect, (0, 0), (0, 0, 0))
    assert str(ei.value) == message
    expected = ["draw_texture_rec", "draw_texture_rec", "c_draw_texture_rec"]
    assert tb_entries(ei) == expected + (["set_rectangle_1tuple"] if own_entry else [])
    assert rlrec.calls() == []


@pytest.mark.parametrize("bad_at", range(4))
def test_rectangle_stops_at_the_failing_item(bad_at):
    log = []
    rect = tuple(Bad() if i == bad_at else Spy(log, i) for i in range(4))
    with pytest.raises(ValueError, match="^bad item$"):
        q.draw_texture_rec(TEX, rect, (0, 0), (0, 0, 0))
    assert log == list(range(bad_at))
    assert rlrec.calls() == []


# ---- set_vector2_tuple ---------------------------------------------------------

@pytest.mark.parametrize("pos, expected", [
    ((10, 20), (10, 20)),
    ((1.5, -2.25, "ignored"), (1.5, -2.25)),
    ((0.1, IndexOnly(-3)), (f32(0.1), -3)),
    ((1e39, 2**24 + 1), (math.inf, 16777216.0)),
])
def test_vector2_tuple_items(pos, expected):
    q.draw_texture_rec(TEX, SRC, pos, (0, 0, 0))
    q.draw_texture_pro(TEX, SRC, SRC, pos, 0, (0, 0, 0))
    rec, pro = rlrec.calls()
    assert rec.args[2] == pro.args[3] == Vector2(*expected)


@pytest.mark.parametrize("pos, exc, message", [
    (None, TypeError, "'NoneType' object is not subscriptable"),
    ((), TypeError, "tuple of at least 2 items expected, got 0"),
    ((1,), TypeError, "tuple of at least 2 items expected, got 1"),
    (("a", 0), TypeError, "must be real number, not str"),
    ((0, None), TypeError, "must be real number, not NoneType"),
    ((Bad(), 0), ValueError, "bad item"),
])
def test_vector2_tuple_failures(pos, exc, message):
    for call, entries in [
        (lambda: q.draw_texture_rec(TEX, SRC, pos, (0, 0, 0)),
         ["draw_texture_rec", "draw_texture_rec", "c_draw_texture_rec"]),
        (lambda: q.draw_texture_pro(TEX, SRC, SRC, pos, 0, (0, 0, 0)),
         ["draw_texture_pro", "draw_texture_pro", "c_draw_texture_pro"]),
    ]:
        with pytest.raises(exc) as ei:
            call()
        assert str(ei.value) == message
        assert tb_entries(ei) == entries
    assert rlrec.calls() == []


def test_vector2_tuple_reads_both_items_before_the_caller_fails():
    log = []
    with pytest.raises(ValueError, match="^bad item$"):
        q.draw_texture_rec(TEX, SRC, (Bad(), Spy(log, "y")), (Spy(log, "r"), 0, 0))
    assert log == ["y"]  # the colour is never read: the call fails after the position
    assert rlrec.calls() == []


# ---- set_vector2_qbvector2 -------------------------------------------------------

class Coord(QbVector2):
    """A QbVector2 whose x and y are whatever the test says."""

    def __new__(cls, x, y):
        self = super().__new__(cls, 0, 0)
        self._x, self._y = x, y
        return self

    def __init__(self, x, y):
        super().__init__(0, 0)

    x = property(lambda self: self._x)
    y = property(lambda self: self._y)


class OwnAdd:
    """`self + 0.01` gives `value`."""

    def __init__(self, value):
        self.value = value

    def __add__(self, other):
        assert other == 0.01 and type(other) is float
        return self.value


class RightAddOnly:
    """Knows `0.01 + self` only, so `self + 0.01` fails as in Python."""

    def __radd__(self, other):
        return 1.0


def drawn_position():
    return only_call().args[2]


@pytest.mark.parametrize("x, y", [
    (10, 20), (-0.01, 0), (5.0, 6.0), (0.1, 1e-9), (16777216.0, 2**53 + 1), (-1.0, -1),
])
def test_qbvector2_position_adds_001(x, y):
    q.draw_texture_qbvec(TEX, QbVector2(x, y), QbRect(0, 0, 0, 0), False)
    assert drawn_position() == Vector2(f32(float(x) + 0.01), f32(float(y) + 0.01))


@pytest.mark.parametrize("x, y, expected", [
    (10, 20, (f32(10.01), f32(20.01))),
    (2**60 + 1, -7, (f32(2**60 + 1 + 0.01), f32(-6.99))),
    (True, False, (f32(1.01), f32(0.01))),
    (OwnAdd(3.5), OwnAdd(-4.0), (3.5, -4.0)),
    (OwnAdd(IndexOnly(9)), OwnAdd(fractions.Fraction(1, 4)), (9.0, 0.25)),
    (fractions.Fraction(1, 3), 1e39, (f32(1 / 3 + 0.01), math.inf)),
], ids=["ints", "big-int", "bools", "own-add", "sum-through-protocol", "fraction"])
def test_qbvector2_attributes_add_with_pythons_addition(x, y, expected):
    q.draw_texture_qbvec(TEX, Coord(x, y), QbRect(0, 0, 0, 0), False)
    assert drawn_position() == Vector2(*expected)


def test_qbvector2_reads_and_converts_x_before_y():
    log = []

    class Num:
        def __init__(self, name):
            self.name = name

        def __add__(self, other):
            log.append(self.name + "+")
            return Spy(log, self.name + " float", 2.0)

    class Logged(QbVector2):
        @property
        def x(self):
            log.append("x")
            return Num("x")

        @property
        def y(self):
            log.append("y")
            return Num("y")

    q.draw_texture_qbvec(TEX, Logged(0, 0), QbRect(0, 0, 0, 0), False)
    assert log == ["x", "x+", "x float", "y", "y+", "y float"]


@pytest.mark.parametrize("x, y", [
    ("a", 0), (0, "a"), (10**400, 0), (0, OwnAdd("not a number")), (OwnAdd(None), 0),
    (0, decimal.Decimal(1)), (RightAddOnly(), 0),
], ids=["str-x", "str-y", "huge-int", "sum-not-number", "sum-none", "decimal", "radd-only"])
def test_qbvector2_sum_failures_keep_pythons_error(x, y):
    def python_sum_then_float():
        for v in (x, y):
            float_rule(v + 0.01)

    exc, message = python_error(python_sum_then_float)
    with pytest.raises(exc) as ei:
        q.draw_texture_qbvec(TEX, Coord(x, y), QbRect(0, 0, 0, 0), False)
    assert str(ei.value) == message
    assert tb_entries(ei) == ["draw_texture_qbvec", "c_draw_texture_qbvec", "set_vector2_qbvector2"]
    assert rlrec.calls() == []


def test_qbvector2_failure_in_x_leaves_y_unread():
    log = []

    class BadX(QbVector2):
        @property
        def x(self):
            raise KeyError("x broke")

        @property
        def y(self):
            log.append("y")
            return 0

    with pytest.raises(KeyError):
        q.draw_texture_qbvec(TEX, BadX(0, 0), QbRect(0, 0, 0, 0), False)
    assert log == []
    assert rlrec.calls() == []


def test_qbvector2_none_position_is_pythons_attribute_error():
    with pytest.raises(AttributeError) as ei:
        q.draw_texture_qbvec(TEX, None, QbRect(0, 0, 0, 0), False)
    assert str(ei.value) == "'NoneType' object has no attribute 'x'"
    assert tb_entries(ei) == ["draw_texture_qbvec", "c_draw_texture_qbvec", "set_vector2_qbvector2"]
    assert rlrec.calls() == []


# ---- set_color ---------------------------------------------------------------

@pytest.mark.parametrize("color, expected", [
    ((10, 20, 30), (10, 20, 30, 255)),
    ((10, 20, 30, 40), (10, 20, 30, 40)),
    ((10, 20, 30, 40, 50), (10, 20, 30, 40)),
    ((255.9, 256, 300, -1), (255, 0, 44, 255)),
    ((1e10, -1e10, math.nan, math.inf), (0, 0, 0, 0)),
    ((2**31 - 1, 2**31, -2**31, -2**31 - 0.5), (255, 0, 0, 0)),
    ((-2**31 - 1, -256.5, -257, 511.99), (0, 0, 255, 255)),
    ((True, IndexOnly(258), fractions.Fraction(7, 2), 0.999), (1, 2, 3, 0)),
    ((-1.0, -1.0, -1.0), (255, 255, 255, 255)),
], ids=["rgb", "rgba", "extra", "wrap", "out-of-range", "int32-edges", "below-int32", "protocols",
        "sentinel"])
def test_color_components(color, expected):
    q.clear_background(color)
    assert only_call() == ("ClearBackground", (Color(*expected),))


@pytest.mark.parametrize("color, exc, message", [
    (None, TypeError, "'NoneType' object is not subscriptable"),
    ((), TypeError, "tuple of at least 3 items expected, got 0"),
    ((1, 2), TypeError, "tuple of at least 3 items expected, got 2"),
    (("a", 0, 0), TypeError, "must be real number, not str"),
    ((0, 0, 10**400), OverflowError, "int too large to convert to float"),
    ((0, 0, 0, Bad()), ValueError, "bad item"),
])
def test_color_failures(color, exc, message):
    with pytest.raises(exc) as ei:
        q.clear_background(color)
    assert str(ei.value) == message
    assert tb_entries(ei) == ["clear_background", "clear_background", "c_clear_background"]
    assert rlrec.calls() == []


@pytest.mark.parametrize("bad_at", range(4))
def test_color_reads_every_component_before_the_caller_fails(bad_at):
    log = []
    color = tuple(Bad() if i == bad_at else Spy(log, i) for i in range(4))
    with pytest.raises(ValueError, match="^bad item$"):
        q.clear_background(color)
    assert log == [i for i in range(4) if i != bad_at]
    assert rlrec.calls() == []


@pytest.mark.parametrize("color, exc, message", [
    (("a", Bad(), None), TypeError, "must be real number, not str"),
    ((0, Bad(), "a", 10**400), ValueError, "bad item"),
    ((0, 0, 10**400, "a"), OverflowError, "int too large to convert to float"),
])
def test_color_with_several_failing_components_raises_the_first(color, exc, message):
    with pytest.raises(exc) as ei:
        q.clear_background(color)
    assert str(ei.value) == message
    assert tb_entries(ei) == ["clear_background", "clear_background", "c_clear_background"]
    assert rlrec.calls() == []


def test_color_reads_components_in_order():
    log = []
    q.clear_background(tuple(Spy(log, i, 10 * i) for i in range(4)))
    assert log == [0, 1, 2, 3]
    assert only_call().args == (Color(0, 10, 20, 30),)


# ---- set_color_qbrect ------------------------------------------------------------

@pytest.mark.parametrize("fields, expected", [
    ((255, 128.7, 0, 256), (255, 128, 0, 0)),
    ((-1, 300, math.nan, 1e10), (255, 44, 0, 0)),
    ((1, 2, 3, 4), (1, 2, 3, 4)),
    ((255.9, -0.9, 3e9, -3e9), (255, 0, 0, 0)),
])
def test_qbrect_colour(fields, expected):
    q.draw_texture_qbvec(TEX, QbVector2(0, 0), QbRect(*fields), False)
    assert only_call().args[3] == Color(*expected)


def test_qbrect_colour_reads_the_native_fields_not_properties():
    class Shown(QbRect):
        x = property(lambda self: 9)
        y = property(lambda self: 9)
        w = property(lambda self: 9)
        h = property(lambda self: 9)

    q.draw_texture_qbvec(TEX, QbVector2(0, 0), Shown(1, 2, 3, 4), False)
    assert only_call().args[3] == Color(1, 2, 3, 4)


def test_qbrect_colour_none_is_refused():
    with pytest.raises(TypeError) as ei:
        q.draw_texture_qbvec(TEX, QbVector2(0, 0), None, False)
    assert str(ei.value) == "'NoneType' object is not subscriptable"
    assert tb_entries(ei) == ["draw_texture_qbvec", "c_draw_texture_qbvec"]
    assert rlrec.calls() == []


# ---- references ------------------------------------------------------------------

def fresh(*values):
    """A tuple of new (non-immortal) number objects."""
    return tuple(float(f"{v}") for v in values)


def test_converters_keep_no_references():
    tex = BindingTexture(4000000000, 100000, 100001, 100002, 100003)
    attrs = [tex.id, tex.width, tex.height, tex.mipmaps, tex.format]
    rect, pos, color = fresh(0, 0, 32, 32), fresh(1, 2), fresh(300, 2, 3, 4)
    items = list(rect + pos + color)
    x, y = fresh(1.5, 2.5)
    qbpos = Coord(x, y)
    qbcol = QbRect(1, 2, 3, 4)
    watched = [tex, rect, pos, color, qbpos, qbcol, x, y] + attrs + items
    before = [sys.getrefcount(o) for o in watched]
    for _ in range(50):
        q.draw_texture_rec(tex, rect, pos, color)
        q.draw_texture_pro(tex, rect, rect, pos, 1.0, color)
        q.draw_texture_qbvec(tex, qbpos, qbcol, True)
        q.clear_background(color)
        with pytest.raises(TypeError):
            q.draw_texture_rec(tex, rect, pos, (1, 2, "x"))
        with pytest.raises(TypeError, match=r"^'NoneType' object is not subscriptable$"):
            q.draw_texture_qbvec(tex, qbpos, None, False)
    assert [sys.getrefcount(o) for o in watched] == before


def test_failing_attribute_values_are_released():
    value = IntOnly("not an int")
    tex = BindingTexture(1, 1, 1, 1, value)
    before = sys.getrefcount(value)
    for _ in range(20):
        with pytest.raises(TypeError, match=r"^__int__ returned non-int \(type str\)$"):
            q.draw_texture_rec(tex, SRC, (0, 0), (0, 0, 0))
    assert sys.getrefcount(value) == before
