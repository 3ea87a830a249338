"""Texture drawing from Python: the raylib call each form makes, flips, the
white forms, argument checks in their order, and failures leaving raylib uncalled."""
import builtins
import math

import struct

import pytest

import rlrec
from rlrec import BindingTexture, Color, Rectangle, Texture2D, Vector2, f32

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as q

from bridge_support import NO_MEMORY, Pair, raylib, refused_for_null_slot, tb_entries  # noqa: F401  (raylib: autouse)
from support import Truth, allocated_during

QBVECTOR2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"
QBRECT = "quba_ui.fast.qbrect.qbrect.QbRect"
TEX = BindingTexture(9, 64, 32, 2, 7)
TEX_REC = Texture2D(9, 64, 32, 2, 7)
WHITE = Color(255, 255, 255, 255)


def rec_call(source, position, tint, texture=TEX_REC):
    return ("DrawTextureRec", (texture, Rectangle(*source), Vector2(*position), Color(*tint)))


# ---- what raylib receives ----------------------------------------------------------

MAIN_FORMS = [
    ("rec", lambda: q.draw_texture_rec(TEX, (0, 0, 32, 32), (10, 20), (255, 0, 0)),
     rec_call((0, 0, 32, 32), (10, 20), (255, 0, 0, 255))),
    ("rec-keywords", lambda: q.draw_texture_rec(color=(1, 2, 3, 4), position=(5.5, 6), source_rec=(1, 2, 3, 4),
                                                texture=TEX),
     rec_call((1, 2, 3, 4), (5.5, 6), (1, 2, 3, 4))),
    ("rec-ez", lambda: q.draw_texture_rec_ez(TEX, (0, 0, 16, 8), (-3, 4)),
     rec_call((0, 0, 16, 8), (-3, 4), WHITE)),
    ("vec", lambda: q.draw_texture_vec(TEX, (5, 6), (1, 2, 3, 4), True),
     rec_call((0, 0, 64, -32), (5, 6), (1, 2, 3, 4))),
    ("vec-unflipped", lambda: q.draw_texture_vec(TEX, (5, 6), (1, 2, 3, 4), False),
     rec_call((0, 0, 64, 32), (5, 6), (1, 2, 3, 4))),
    ("vec-ez", lambda: q.draw_texture_vec_ez(TEX, (5, 6), False), rec_call((0, 0, 64, 32), (5, 6), WHITE)),
    ("qbvec", lambda: q.draw_texture_qbvec(TEX, QbVector2(5, 6), QbRect(1, 2, 3, 4), False),
     rec_call((0, 0, 64, 32), (f32(5.01), f32(6.01)), (1, 2, 3, 4))),
    ("qbvec-flipped", lambda: q.draw_texture_qbvec(TEX, QbVector2(-0.01, 0), QbRect(1, 2, 3, 4), True),
     rec_call((0, 0, 64, -32), (0, f32(0.01)), (1, 2, 3, 4))),
    ("qbvec-ez", lambda: q.draw_texture_qbvec_ez(TEX, QbVector2(5, 6), True),
     rec_call((0, 0, 64, -32), (f32(5.01), f32(6.01)), WHITE)),
    ("pro", lambda: q.draw_texture_pro(TEX, (0, 0, 16, 16), (100, 100, 32, 32), (16, 16), 45, (255, 255, 255)),
     ("DrawTexturePro", (TEX_REC, Rectangle(0, 0, 16, 16), Rectangle(100, 100, 32, 32), Vector2(16, 16), 45.0,
                         WHITE))),
    ("pro-floats", lambda: q.draw_texture_pro(TEX, (0.5, 1, 2, 3, 4), (-1, -2, -3, -4), (0.1, 0.2, 0.3), 0.1,
                                              (1, 2, 3, 4, 5)),
     ("DrawTexturePro", (TEX_REC, Rectangle(0.5, 1, 2, 3), Rectangle(-1, -2, -3, -4), Vector2(f32(0.1), f32(0.2)),
                         f32(0.1), Color(1, 2, 3, 4)))),
]


@pytest.mark.parametrize("call, expected", [f[1:] for f in MAIN_FORMS], ids=[f[0] for f in MAIN_FORMS])
def test_one_raylib_call(call, expected):
    assert call() is None
    assert rlrec.calls() == [expected]


def test_sentinel_values_are_ordinary_values():
    tex = BindingTexture(0, -1, -1, -1, -1)
    q.draw_texture_pro(tex, (-1, -1, -1, -1), (-1.0, -1.0, -1.0, -1.0), (-1, -1.0), -1.0, (-1, -1, -1, -1))
    q.draw_texture_vec(tex, (-1, -1), (-1.0, -1.0, -1.0), -1)
    q.draw_texture_qbvec(tex, QbVector2(-1.01, -1.01), QbRect(-1, -1, -1, -1), 0)
    minus = Texture2D(0, -1, -1, -1, -1)
    assert rlrec.calls() == [
        ("DrawTexturePro", (minus, Rectangle(-1, -1, -1, -1), Rectangle(-1, -1, -1, -1), Vector2(-1, -1), -1.0,
                            WHITE)),
        rec_call((0, 0, -1, 1), (-1, -1), WHITE, minus),
        rec_call((0, 0, -1, -1), (f32(-1.01 + 0.01), f32(-1.01 + 0.01)), WHITE, minus),
    ]


# ---- flip -------------------------------------------------------------------------

FLIPS = [(False, 32), (0, 32), ("", 32), (None, 32), ([], 32), (Truth(False), 32), (0.0, 32),
         (True, -32), (2, -32), ("x", -32), ([0], -32), (Truth(True), -32), (-1, -32), (math.nan, -32)]
FLIP_FORMS = {
    "vec": lambda flip: q.draw_texture_vec(TEX, (0, 0), (0, 0, 0), flip),
    "vec-keyword": lambda flip: q.draw_texture_vec(TEX, (0, 0), (0, 0, 0), flip=flip),
    "vec-ez": lambda flip: q.draw_texture_vec_ez(TEX, (0, 0), flip),
    "qbvec": lambda flip: q.draw_texture_qbvec(TEX, QbVector2(0, 0), QbRect(0, 0, 0, 0), flip),
    "qbvec-ez": lambda flip: q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), flip),
}


@pytest.mark.parametrize("form", FLIP_FORMS)
@pytest.mark.parametrize("flip, height", FLIPS, ids=[repr(f[0]) for f in FLIPS])
def test_flip_truth_value(form, flip, height):
    FLIP_FORMS[form](flip)
    (call,) = rlrec.calls()
    assert call.args[1] == Rectangle(0, 0, 64, height)


@pytest.mark.parametrize("height, flipped", [(-2**31, -2**31), (2**31 - 1, -(2**31 - 1)), (-5, 5), (0, 0)])
def test_flip_negates_the_height_as_a_32_bit_int(height, flipped):
    q.draw_texture_vec(BindingTexture(1, 3, height, 1, 1), (0, 0), (0, 0, 0), True)
    assert rlrec.calls()[0].args[1] == Rectangle(0, 0, 3, f32(flipped))


class Raises:
    def __bool__(self):
        raise ZeroDivisionError("no truth")

    def __float__(self):
        raise ZeroDivisionError("no float")


@pytest.mark.parametrize("name, call", [
    ("draw_texture_vec", lambda: q.draw_texture_vec(TEX, [0, 0], None, Raises())),
    ("draw_texture_vec_ez", lambda: q.draw_texture_vec_ez(TEX, [0, 0], Raises())),
    ("draw_texture_qbvec", lambda: q.draw_texture_qbvec(TEX, (0, 0), None, Raises())),
    ("draw_texture_qbvec_ez", lambda: q.draw_texture_qbvec_ez(TEX, (0, 0), Raises())),
    ("draw_texture_pro", lambda: q.draw_texture_pro(TEX, [0], None, None, Raises(), None)),
])
def test_flip_and_rotation_fail_before_the_type_tests(name, call):
    with pytest.raises(ZeroDivisionError) as ei:
        call()
    assert tb_entries(ei) == [name]
    assert rlrec.calls() == []


# ---- rotation ------------------------------------------------------------------------

class Angle:
    def __float__(self):
        return 12.5


@pytest.mark.parametrize("rotation, passed", [
    (45, 45.0), (-1, -1.0), (0.1, f32(0.1)), (Angle(), 12.5), (True, 1.0), (1e39, math.inf), (2**200, math.inf),
])
def test_rotation(rotation, passed):
    q.draw_texture_pro(TEX, (0, 0, 1, 1), (0, 0, 1, 1), (0, 0), rotation, (0, 0, 0))
    assert rlrec.calls()[0].args[4] == passed


@pytest.mark.parametrize("rotation, exc, message", [
    ("x", TypeError, "must be real number, not str"),
    (None, TypeError, "must be real number, not NoneType"),
    (10**400, OverflowError, "int too large to convert to float"),
])
def test_rotation_failure_comes_before_type_tests(rotation, exc, message):
    with pytest.raises(exc) as ei:
        q.draw_texture_pro(TEX, [0, 0, 1, 1], (0, 0, 1, 1), (0, 0), rotation, (0, 0, 0))
    assert str(ei.value) == message
    assert tb_entries(ei) == ["draw_texture_pro"]
    assert rlrec.calls() == []


# ---- the white forms -----------------------------------------------------------------

def test_base_colour_starts_opaque_white():
    base = q._base_color_qbvec_ez
    assert type(base) is QbRect
    assert (base.x, base.y, base.w, base.h) == (255.0, 255.0, 255.0, 255.0)


class Tint(QbRect):
    pass


@pytest.mark.parametrize("value, tint", [
    (QbRect(0, 0, 0, 128), (0, 0, 0, 128)),
    (Tint(1, 2, 3, 4), (1, 2, 3, 4)),
    (QbRect(300, -1, 255.9, 256), (44, 255, 255, 0)),
])
def test_base_colour_rebound(monkeypatch, value, tint):
    monkeypatch.setattr(q, "_base_color_qbvec_ez", value)
    q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    assert rlrec.calls()[0].args[3] == Color(*tint)


def test_base_colour_is_looked_up_at_every_call(monkeypatch):
    q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    monkeypatch.setattr(q, "_base_color_qbvec_ez", QbRect(1, 1, 1, 1))
    q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    monkeypatch.undo()
    q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    assert [c.args[3] for c in rlrec.calls()] == [WHITE, Color(1, 1, 1, 1), WHITE]


def test_base_colour_from_builtins_when_the_module_has_none(monkeypatch):
    monkeypatch.delattr(q, "_base_color_qbvec_ez")
    monkeypatch.setattr(builtins, "_base_color_qbvec_ez", QbRect(7, 8, 9, 10), raising=False)
    q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    assert rlrec.calls()[0].args[3] == Color(7, 8, 9, 10)


def test_module_base_colour_shadows_the_builtin(monkeypatch):
    monkeypatch.setattr(builtins, "_base_color_qbvec_ez", QbRect(7, 8, 9, 10), raising=False)
    q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    assert rlrec.calls()[0].args[3] == WHITE


@pytest.mark.parametrize("value, exc, message, entries", [
    ((1, 2, 3), TypeError, f"Cannot convert tuple to {QBRECT}", ["draw_texture_qbvec_ez"]),
    (QbVector2(1, 2), TypeError, f"Cannot convert {QBVECTOR2} to {QBRECT}", ["draw_texture_qbvec_ez"]),
    (None, TypeError, "'NoneType' object is not subscriptable", ["draw_texture_qbvec_ez", "c_draw_texture_qbvec"]),
])
def test_base_colour_of_the_wrong_kind(monkeypatch, value, exc, message, entries):
    monkeypatch.setattr(q, "_base_color_qbvec_ez", value)
    with pytest.raises(exc) as ei:
        q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    assert str(ei.value) == message
    assert tb_entries(ei) == entries
    assert rlrec.calls() == []


def test_base_colour_deleted(monkeypatch):
    monkeypatch.delattr(q, "_base_color_qbvec_ez")
    with pytest.raises(NameError) as ei:
        q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), False)
    assert str(ei.value) == "name '_base_color_qbvec_ez' is not defined"
    assert tb_entries(ei) == ["draw_texture_qbvec_ez"]
    assert rlrec.calls() == []


def test_base_colour_is_held_for_the_call(monkeypatch):
    class Pos(QbVector2):
        @property
        def x(self):
            # Drops the module's reference while the call is under way.
            monkeypatch.setattr(q, "_base_color_qbvec_ez", QbRect(0, 0, 0, 0))
            return 1.0

    monkeypatch.setattr(q, "_base_color_qbvec_ez", QbRect(1, 2, 3, 4))
    q.draw_texture_qbvec_ez(TEX, Pos(0, 0), False)
    assert rlrec.calls()[0].args[3] == Color(1, 2, 3, 4)


# ---- declared types ------------------------------------------------------------------

class Vec(QbVector2):
    pass


class ReadVec(QbVector2):
    """x and y through getters of a subclass: the attribute path, whose values
    an exact QbVector2 (read from its record) must give bit for bit."""

    x = property(lambda self: QbVector2.x.__get__(self))
    y = property(lambda self: QbVector2.y.__get__(self))


@pytest.mark.parametrize("x, y", [(10.25, -20.5), (0.0, -0.0), (1e39, -1e39), (3.4028235e38, 1e-46),
                                  (float("inf"), float("-inf")), (float("nan"), 16777217.0)])
def test_an_exact_qbvector2_is_read_as_its_attributes(x, y):
    for vec in (QbVector2(x, y), ReadVec(x, y)):
        q.draw_texture_qbvec(TEX, vec, QbRect(1, 2, 3, 4), False)
    by_record, by_attribute = (c.args[2] for c in rlrec.calls())
    assert struct.pack("<2f", by_record.x, by_record.y) == struct.pack("<2f", by_attribute.x, by_attribute.y)


def type_error(name, expected, got):
    return f"Argument '{name}' has incorrect type (expected {expected}, got {got})"


class BrokenTexture:
    def __getattr__(self, name):
        raise AssertionError("texture read before the type tests")


BT = BrokenTexture()
TYPE_ERRORS = [
    ("draw_texture_rec", lambda: q.draw_texture_rec(BT, [0], [0], [0]), "source_rec", "tuple", "list"),
    ("draw_texture_rec", lambda: q.draw_texture_rec(BT, None, Pair(0, 0), [0]), "position", "tuple", "Pair"),
    ("draw_texture_rec", lambda: q.draw_texture_rec(BT, (), (), 0), "color", "tuple", "int"),
    ("draw_texture_rec_ez", lambda: q.draw_texture_rec_ez(BT, [0, 0, 32, 32], [0]), "source_rec", "tuple",
     "list"),
    ("draw_texture_rec_ez", lambda: q.draw_texture_rec_ez(BT, (), Pair(0, 0)), "position", "tuple", "Pair"),
    ("draw_texture_vec", lambda: q.draw_texture_vec(BT, {}, [0], 1), "position", "tuple", "dict"),
    ("draw_texture_vec", lambda: q.draw_texture_vec(BT, None, "rgb", 1), "color", "tuple", "str"),
    ("draw_texture_vec_ez", lambda: q.draw_texture_vec_ez(BT, QbVector2(0, 0), 1), "position", "tuple",
     QBVECTOR2),
    ("draw_texture_qbvec", lambda: q.draw_texture_qbvec(BT, (0, 0), (0, 0, 0), 0), "position", QBVECTOR2,
     "tuple"),
    ("draw_texture_qbvec", lambda: q.draw_texture_qbvec(BT, None, (0, 0, 0), 0), "color", QBRECT, "tuple"),
    ("draw_texture_qbvec", lambda: q.draw_texture_qbvec(BT, Vec(0, 0), QbVector2(0, 0), 0), "color", QBRECT,
     QBVECTOR2),
    ("draw_texture_qbvec_ez", lambda: q.draw_texture_qbvec_ez(BT, QbRect(0, 0, 0, 0), 0), "position", QBVECTOR2,
     QBRECT),
    ("draw_texture_pro", lambda: q.draw_texture_pro(BT, [0], [0], [0], 0, [0]), "source_rec", "tuple", "list"),
    ("draw_texture_pro", lambda: q.draw_texture_pro(BT, (), [0], [0], 0, [0]), "dest_rec", "tuple", "list"),
    ("draw_texture_pro", lambda: q.draw_texture_pro(BT, None, (), Pair(0, 0), 0, [0]), "origin", "tuple",
     "Pair"),
    ("draw_texture_pro", lambda: q.draw_texture_pro(BT, None, None, None, 0, [0]), "color", "tuple", "list"),
]


@pytest.mark.parametrize("name, call, arg, expected, got", TYPE_ERRORS)
def test_declared_types_in_parameter_order(name, call, arg, expected, got):
    with pytest.raises(TypeError) as ei:
        call()
    assert str(ei.value) == type_error(arg, expected, got)
    assert tb_entries(ei) == [name]
    assert rlrec.calls() == []


def test_subclasses_of_the_sibling_classes_are_accepted():
    q.draw_texture_qbvec(TEX, Vec(1, 2), Tint(1, 2, 3, 4), 0)
    q.draw_texture_qbvec_ez(TEX, Vec(1, 2), 0)
    assert [c.args[2] for c in rlrec.calls()] == [Vector2(f32(1.01), f32(2.01))] * 2


# ---- conversion failures ---------------------------------------------------------------

class NoFormat:
    id, width, height, mipmaps = 1, 2, 3, 4


REC = ["draw_texture_rec", "draw_texture_rec", "c_draw_texture_rec"]
REC_EZ = ["draw_texture_rec_ez", "c_draw_texture_rec"]
VEC = ["draw_texture_vec", "draw_texture_vec", "c_draw_texture_vec"]
VEC_EZ = ["draw_texture_vec_ez", "c_draw_texture_vec"]
QBVEC = ["draw_texture_qbvec", "c_draw_texture_qbvec"]
QBVEC_EZ = ["draw_texture_qbvec_ez", "c_draw_texture_qbvec"]
PRO = ["draw_texture_pro", "draw_texture_pro", "c_draw_texture_pro"]
NONE_SUB = "'NoneType' object is not subscriptable"

FAILURES = [
    ("rec-texture", lambda: q.draw_texture_rec(NoFormat(), (0, 0, 1, 1), (0, 0), (0, 0, 0)), AttributeError,
     "'NoFormat' object has no attribute 'format'", REC + ["_get_c_texture"]),
    ("rec-source-none", lambda: q.draw_texture_rec(TEX, None, (0, 0), (0, 0, 0)), TypeError, NONE_SUB,
     REC + ["set_rectangle_1tuple"]),
    ("rec-source-short", lambda: q.draw_texture_rec(TEX, (0, 0, 1), (0, 0), (0, 0, 0)), TypeError,
     "tuple of at least 4 items expected, got 3", REC + ["set_rectangle_1tuple"]),
    ("rec-position-none", lambda: q.draw_texture_rec(TEX, (0, 0, 1, 1), None, (0, 0, 0)), TypeError, NONE_SUB,
     REC),
    ("rec-color-short", lambda: q.draw_texture_rec(TEX, (0, 0, 1, 1), (0, 0), (0, 0)), TypeError,
     "tuple of at least 3 items expected, got 2", REC),
    ("rec-ez-position", lambda: q.draw_texture_rec_ez(TEX, (0, 0, 1, 1), ("a", 0)), TypeError,
     "must be real number, not str", REC_EZ),
    ("rec-ez-source-item", lambda: q.draw_texture_rec_ez(TEX, (0, 0, 1, "h"), (0, 0)), TypeError,
     "must be real number, not str", REC_EZ + ["set_rectangle_1tuple"]),
    ("vec-texture", lambda: q.draw_texture_vec(BindingTexture(-1, 1, 1, 1, 1), (0, 0), (0, 0, 0), 1),
     OverflowError, "can't convert negative value to unsigned int", VEC + ["_get_c_texture"]),
    ("vec-position-short", lambda: q.draw_texture_vec(TEX, (0,), (0, 0, 0), 1), TypeError,
     "tuple of at least 2 items expected, got 1", VEC),
    ("vec-color-none", lambda: q.draw_texture_vec(TEX, (0, 0), None, 1), TypeError, NONE_SUB, VEC),
    ("vec-ez-position-none", lambda: q.draw_texture_vec_ez(TEX, None, 1), TypeError, NONE_SUB, VEC_EZ),
    ("qbvec-texture", lambda: q.draw_texture_qbvec(None, QbVector2(0, 0), QbRect(0, 0, 0, 0), 1),
     AttributeError, "'NoneType' object has no attribute 'id'", QBVEC + ["_get_c_texture"]),
    ("qbvec-position-none", lambda: q.draw_texture_qbvec(TEX, None, QbRect(0, 0, 0, 0), 1), AttributeError,
     "'NoneType' object has no attribute 'x'", QBVEC + ["set_vector2_qbvector2"]),
    ("qbvec-color-none", lambda: q.draw_texture_qbvec(TEX, QbVector2(0, 0), None, 1), TypeError, NONE_SUB,
     QBVEC),
    ("qbvec-ez-position-none", lambda: q.draw_texture_qbvec_ez(TEX, None, 1), AttributeError,
     "'NoneType' object has no attribute 'x'", QBVEC_EZ + ["set_vector2_qbvector2"]),
    ("pro-texture", lambda: q.draw_texture_pro(NoFormat(), (0, 0, 1, 1), (0, 0, 1, 1), (0, 0), 0, (0, 0, 0)),
     AttributeError, "'NoFormat' object has no attribute 'format'", PRO + ["_get_c_texture"]),
    ("pro-source-none", lambda: q.draw_texture_pro(TEX, None, (0, 0, 1, 1), (0, 0), 0, (0, 0, 0)), TypeError,
     NONE_SUB, PRO + ["set_rectangle_1tuple"]),
    ("pro-dest-none", lambda: q.draw_texture_pro(TEX, (0, 0, 1, 1), None, (0, 0), 0, (0, 0, 0)), TypeError,
     NONE_SUB, PRO + ["set_rectangle_1tuple"]),
    ("pro-dest-item0", lambda: q.draw_texture_pro(TEX, (0, 0, 1, 1), ("x", 0, 1, 1), (0, 0), 0, (0, 0, 0)),
     TypeError, "must be real number, not str", PRO),
    ("pro-origin-none", lambda: q.draw_texture_pro(TEX, (0, 0, 1, 1), (0, 0, 1, 1), None, 0, (0, 0, 0)),
     TypeError, NONE_SUB, PRO),
    ("pro-color-item", lambda: q.draw_texture_pro(TEX, (0, 0, 1, 1), (0, 0, 1, 1), (0, 0), 0, (0, 0, [])),
     TypeError, "must be real number, not list", PRO),
]


@pytest.mark.parametrize("call, exc, message, entries", [f[1:] for f in FAILURES], ids=[f[0] for f in FAILURES])
def test_conversion_failures_leave_raylib_uncalled(call, exc, message, entries):
    with pytest.raises(exc) as ei:
        call()
    assert str(ei.value) == message
    assert tb_entries(ei) == entries
    assert rlrec.calls() == []


def test_conversion_order_texture_source_position_colour():
    log = []

    class Spy:
        def __init__(self, name):
            self.name = name

        def __float__(self):
            log.append(self.name)
            return 1.0

    class Tex:
        def __getattr__(self, name):
            log.append(name)
            return 1

    q.draw_texture_pro(Tex(), (Spy("s"),) * 4, (Spy("d"),) * 4, (Spy("o"),) * 2, Spy("rot"), (Spy("c"),) * 3)
    assert log == ["rot", "id", "width", "height", "mipmaps", "format"] + ["s"] * 4 + ["d"] * 4 + ["o"] * 2 + \
        ["c"] * 3


# ---- raylib slots ------------------------------------------------------------------------

SLOT_CALLS = [
    ("DrawTextureRec", lambda: q.draw_texture_rec(TEX, (0, 0, 1, 1), (0, 0), (0, 0, 0)), REC),
    ("DrawTextureRec", lambda: q.draw_texture_rec_ez(TEX, (0, 0, 1, 1), (0, 0)), REC_EZ),
    ("DrawTextureRec", lambda: q.draw_texture_vec(TEX, (0, 0), (0, 0, 0), 0), VEC),
    ("DrawTextureRec", lambda: q.draw_texture_vec_ez(TEX, (0, 0), 0), VEC_EZ),
    ("DrawTextureRec", lambda: q.draw_texture_qbvec(TEX, QbVector2(0, 0), QbRect(0, 0, 0, 0), 0), QBVEC),
    ("DrawTextureRec", lambda: q.draw_texture_qbvec_ez(TEX, QbVector2(0, 0), 0), QBVEC_EZ),
    ("DrawTexturePro", lambda: q.draw_texture_pro(TEX, (0, 0, 1, 1), (0, 0, 1, 1), (0, 0), 0, (0, 0, 0)), PRO),
]
SLOT_IDS = [e[-1][0] for e in SLOT_CALLS]


@pytest.mark.parametrize("slot, call, entries", SLOT_CALLS, ids=SLOT_IDS)
def test_null_slot_is_refused(slot, call, entries):
    ei = refused_for_null_slot(slot, call)
    assert tb_entries(ei) == entries


@pytest.mark.parametrize("slot, call, entries", SLOT_CALLS, ids=SLOT_IDS)
def test_exception_left_by_raylib_is_the_calls_failure(slot, call, entries):
    # PyErr_NoMemory in the slot: a "raylib" that leaves an exception pending.
    q.init_raylib_pointers({slot: NO_MEMORY})
    with pytest.raises(MemoryError) as ei:
        call()
    assert tb_entries(ei) == entries[:1]


class Watched:
    """Arguments whose reading runs code, each read logged."""

    def __init__(self):
        self.log = []
        watched = self

        class Number:
            def __float__(self):
                watched.log.append("float")
                return 1.0

        class Tex:
            def __getattr__(self, name):
                watched.log.append(name)
                return self if name in ("texture", "depth") else 1

        class Position(QbVector2):
            @property
            def x(self):
                watched.log.append("x")
                return 1.0

        self.number, self.texture, self.position = Number(), Tex(), Position(0, 0)

    def tuple(self, n):
        return (self.number,) * n


# Every operation whose arguments raylib takes as records, with records whose
# reading runs code: an empty slot is refused before any of them is read (the
# numbers and truth values are converted before, as every call converts them
# on entry).
EMPTY_SLOT_READS = [
    ("rec", "DrawTextureRec", lambda w: q.draw_texture_rec(w.texture, w.tuple(4), w.tuple(2), w.tuple(3))),
    ("rec-keywords", "DrawTextureRec",
     lambda w: q.draw_texture_rec(w.texture, w.tuple(4), w.tuple(2), color=w.tuple(3))),
    ("rec-ez", "DrawTextureRec", lambda w: q.draw_texture_rec_ez(w.texture, w.tuple(4), w.tuple(2))),
    ("vec", "DrawTextureRec", lambda w: q.draw_texture_vec(w.texture, w.tuple(2), w.tuple(3), 0)),
    ("vec-ez", "DrawTextureRec", lambda w: q.draw_texture_vec_ez(w.texture, w.tuple(2), 0)),
    ("qbvec", "DrawTextureRec", lambda w: q.draw_texture_qbvec(w.texture, w.position, QbRect(1, 2, 3, 4), 0)),
    ("qbvec-ez", "DrawTextureRec", lambda w: q.draw_texture_qbvec_ez(w.texture, w.position, 0)),
    ("pro", "DrawTexturePro",
     lambda w: q.draw_texture_pro(w.texture, w.tuple(4), w.tuple(4), w.tuple(2), 0.5, w.tuple(3))),
    ("clear", "ClearBackground", lambda w: q.clear_background(w.tuple(4))),
    ("texture-mode", "BeginTextureMode", lambda w: q.begin_texture_mode(w.texture)),
]


@pytest.mark.parametrize("slot, call", [e[1:] for e in EMPTY_SLOT_READS], ids=[e[0] for e in EMPTY_SLOT_READS])
def test_an_empty_slot_is_refused_before_any_record_is_read(slot, call):
    watched = Watched()
    refused_for_null_slot(slot, lambda: call(watched))
    assert watched.log == []
    # and with the slot filled the same arguments are read
    q.init_raylib_pointers(rlrec.addresses())
    call(watched)
    assert watched.log


# ---- allocation ----------------------------------------------------------------------------

TUPLE_FORMS = [
    ("rec", lambda: q.draw_texture_rec(TEX, (0.5, 0, 32, 32.5), (10.25, 20), (255.5, 0, 0))),
    ("rec-ez", lambda: q.draw_texture_rec_ez(TEX, (0, 0, 32, 32), (10, 20))),
    ("vec", lambda: q.draw_texture_vec(TEX, (10.5, 20), (1, 2, 3, 4), True)),
    ("vec-ez", lambda: q.draw_texture_vec_ez(TEX, (10, 20.5), 0)),
    ("pro", lambda: q.draw_texture_pro(TEX, (0, 0, 16, 16), (100, 100, 32, 32), (16.5, 16), 45.5, (9, 9, 9))),
]


@pytest.mark.parametrize("call", [f[1] for f in TUPLE_FORMS], ids=[f[0] for f in TUPLE_FORMS])
def test_tuple_forms_allocate_nothing(call):
    assert allocated_during(call) == 0
    assert len(rlrec.calls()) == 3


class StoredPos(QbVector2):
    """Coordinates that exist already, so reading them allocates nothing."""
    x = 10.5
    y = 7


def test_qbvector2_forms_with_float_and_int_coordinates_allocate_nothing():
    pos, tint = StoredPos(0, 0), QbRect(1, 2, 3, 4)
    assert allocated_during(lambda: q.draw_texture_qbvec(TEX, pos, tint, True)) == 0
    assert allocated_during(lambda: q.draw_texture_qbvec_ez(TEX, pos, False)) == 0
    assert {c.args[2] for c in rlrec.calls()} == {Vector2(f32(10.51), f32(7.01))}


def test_allocation_probe_sees_allocations():
    assert allocated_during(lambda: [0.5] * 100) > 0
