"""QbVector2, QbRect, QbShader: instance records, method tables and Python behaviour."""
import copy
import ctypes
import inspect
import math
import pickle
import struct
import sys
import traceback
from fractions import Fraction
from types import SimpleNamespace

import pytest

import quba_ui.core.modules as md
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

from support import FloatOnly, IndexOnly, capsule_is_valid, capsule_name, method_slot, method_table

py = ctypes.py_object

VTAB_OFFSET = 16  # right after the object header


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def read(obj, ctype, offset):
    return ctype.from_address(id(obj) + offset).value


class QbVector2T(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double)]


# Subclasses live at module level so that pickle can find them.
class Vec(QbVector2):
    pass


class Rect(QbRect):
    pass


class Shader(QbShader):
    pass


class NamedVec(QbVector2):
    def __init__(self, x, y, name="v"):
        super().__init__(x, y)
        self.name = name


class SlottedRect(QbRect):
    __slots__ = ("tag",)


class CopyingVec(QbVector2):
    def copy(self):
        return "override"

    def sadd(self, x, y):
        return ("override", x, y)


class CollidingRect(QbRect):
    def collide_rect(self, other):
        return other is None

    def union(self, other):
        return ("override", other)


class Failing(QbVector2):
    def copy(self):
        raise KeyError("copy")

    def sadd(self, x, y):
        raise KeyError("sadd")


class FailingRect(QbRect):
    def collide_rect(self, other):
        raise KeyError("collide_rect")

    def union(self, other):
        raise KeyError("union")


class Untrue:
    def __bool__(self):
        raise ValueError("no truth")


class UntrueRect(QbRect):
    def collide_rect(self, other):
        return Untrue()


class Stray:
    """Not an instance, but with every overridable method."""

    def copy(self):
        return "stray"

    def sadd(self, x, y):
        return "stray"

    def union(self, other):
        return "stray"

    def collide_rect(self, other):
        return True


class Raising:
    def __float__(self):
        raise ZeroDivisionError("boom")

    def __index__(self):
        raise ZeroDivisionError("boom")


CLASSES = [
    pytest.param(QbVector2, (1.0, 2.0), id="QbVector2"),
    pytest.param(QbRect, (1.0, 2.0, 3.0, 4.0), id="QbRect"),
    pytest.param(QbShader, (3, 4096), id="QbShader"),
]


# --- records and method tables ---------------------------------------------------

@pytest.mark.parametrize("cls, args", CLASSES)
def test_instance_size_is_the_record(cls, args):
    assert cls.__basicsize__ == 40
    assert object.__sizeof__(cls(*args)) == 40


@pytest.mark.parametrize("cls, args", CLASSES)
def test_method_table_is_an_unnamed_capsule_in_the_class_dict(cls, args):
    cap = cls.__dict__["__pyx_vtable__"]
    assert type(cap).__name__ == "PyCapsule"
    assert capsule_name(cap) is None
    assert capsule_is_valid(cap, None) == 1
    assert method_table(cls)


def _made_by(how, cls, args):
    sub = {QbVector2: Vec, QbRect: Rect, QbShader: Shader}[cls]
    return {
        "call": lambda: cls(*args),
        "__new__": lambda: cls.__new__(cls),
        "subclass": lambda: sub(*args),
        "subclass __new__": lambda: cls.__new__(sub),
        "copy": lambda: copy.copy(cls(*args)),
        "pickle": lambda: pickle.loads(pickle.dumps(sub(*args))),
    }[how]()


@pytest.mark.parametrize("how", ["call", "__new__", "subclass", "subclass __new__", "copy", "pickle"])
@pytest.mark.parametrize("cls, args", CLASSES)
def test_every_instance_points_at_the_table(cls, args, how):
    obj = _made_by(how, cls, args)
    assert read(obj, ctypes.c_void_p, VTAB_OFFSET) == method_table(cls)


@pytest.mark.parametrize("obj, layout", [
    (QbVector2(1.5, -2.25), [(ctypes.c_double, 24, 1.5), (ctypes.c_double, 32, -2.25)]),
    (QbRect(1, 2, 3, 0.1), [(ctypes.c_float, 24, 1.0), (ctypes.c_float, 28, 2.0),
                            (ctypes.c_float, 32, 3.0), (ctypes.c_float, 36, f32(0.1))]),
    (QbShader(7, 0x1234), [(ctypes.c_uint, 24, 7), (ctypes.c_void_p, 32, 0x1234)]),
    (QbShader(2**32 - 1), [(ctypes.c_uint, 24, 2**32 - 1), (ctypes.c_void_p, 32, None)]),
], ids=["QbVector2", "QbRect", "QbShader", "QbShader-default-locs"])
def test_fields_sit_in_the_record(obj, layout):
    assert [read(obj, ctype, offset) for ctype, offset, _ in layout] == [v for _, _, v in layout]


@pytest.mark.parametrize("obj, attr, value, ctype, offset", [
    (QbVector2(0, 0), "y", 7.5, ctypes.c_double, 32),
    (QbRect(0, 0, 0, 0), "h", 255, ctypes.c_float, 36),
    (QbShader(0), "id", 9, ctypes.c_uint, 24),
    (QbShader(0), "locs", 0xABC0, ctypes.c_void_p, 32),
])
def test_attribute_assignment_writes_the_record(obj, attr, value, ctype, offset):
    setattr(obj, attr, value)
    assert read(obj, ctype, offset) == value


# --- slot 0 ---------------------------------------------------------------------

@pytest.mark.parametrize("cls, argtypes, args, attrs", [
    (QbVector2, (ctypes.c_double,) * 2, (10.0, 20.0), ("x", "y")),
    (QbVector2, (ctypes.c_double,) * 2, (-0.5, 1e300), ("x", "y")),
    (QbRect, (ctypes.c_float,) * 4, (255.0, 255.0, 255.0, 0.0), ("x", "y", "w", "h")),
    (QbRect, (ctypes.c_float,) * 4, (0.0, 0.0, 640.0, 480.0), ("x", "y", "w", "h")),
])
def test_slot0_new_returns_a_new_exact_instance(cls, argtypes, args, attrs):
    made = [method_slot(cls, 0, py, *argtypes)(*args)]
    # the list's reference and the argument's (a new one on every version, where
    # a plain local may be lent uncounted from 3.14 on): exactly one handed over.
    # Read outside the assert, whose rewriting keeps its operands.
    count = sys.getrefcount(made[0])
    assert count == 2
    obj = made.pop()
    assert type(obj) is cls
    assert tuple(getattr(obj, a) for a in attrs) == args
    assert read(obj, ctypes.c_void_p, VTAB_OFFSET) == method_table(cls)


@pytest.mark.parametrize("cls, argtypes", [
    (QbVector2, (ctypes.c_double,) * 2),
    (QbRect, (ctypes.c_float,) * 4),
])
def test_slot0_new_gives_distinct_objects(cls, argtypes):
    new = method_slot(cls, 0, py, *argtypes)
    args = (1.0,) * len(argtypes)
    assert new(*args) is not new(*args)


# --- the other QbVector2 slots ---------------------------------------------------

VEC_SLOTS = {
    "cfrom_list": (1, (py,)), "cfrom_ints": (2, (ctypes.c_int,) * 2),
    "cfrom_floats": (3, (ctypes.c_float,) * 2), "cfrom_tuple": (4, (py,)),
    "cfrom_qbvector2": (5, (py,)), "cfrom_xy": (6, (py, py)), "c_get_int_tuple": (7, (py,)),
    "_add": (8, (py, py)), "_sub": (9, (py, py)), "_iadd": (10, (py, py)), "_isub": (11, (py, py)),
    "_imul": (12, (py, ctypes.c_double)), "_sadd": (13, (py, ctypes.c_double, ctypes.c_double)),
    "copy": (14, (py, ctypes.c_int)), "sadd": (15, (py, ctypes.c_double, ctypes.c_double, ctypes.c_int)),
}


def vec_slot(name):
    index, argtypes = VEC_SLOTS[name]
    return method_slot(QbVector2, index, py, *argtypes)


@pytest.mark.parametrize("name, args, expected", [
    ("cfrom_list", ([3, 4.5],), (3.0, 4.5)),
    ("cfrom_ints", (3, -4), (3.0, -4.0)),
    ("cfrom_floats", (0.5, 1.5), (0.5, 1.5)),
    ("cfrom_tuple", ((3, 4),), (3.0, 4.0)),
    ("cfrom_qbvector2", (Vec(5, 6),), (5.0, 6.0)),
    ("cfrom_xy", (Fraction(1, 4), True), (0.25, 1.0)),
    ("_add", (QbVector2(1, 2), QbVector2(10, 20)), (11.0, 22.0)),
    ("_sub", (QbVector2(1, 2), QbVector2(10, 20)), (-9.0, -18.0)),
    ("copy", (Vec(1, 2), 1), (1.0, 2.0)),
    ("sadd", (QbVector2(1, 2), 0.5, 0.25, 0), (1.5, 2.25)),
])
def test_vector_slots_make_new_vectors(name, args, expected):
    res = vec_slot(name)(*args)
    assert type(res) is QbVector2
    assert (res.x, res.y) == expected
    assert all(res is not a for a in args)


@pytest.mark.parametrize("name, other, expected", [
    ("_iadd", QbVector2(10, 20), (11.0, 22.0)),
    ("_isub", QbVector2(10, 20), (-9.0, -18.0)),
    ("_imul", 3.0, (3.0, 6.0)),
])
def test_vector_inplace_slots_return_self(name, other, expected):
    v = QbVector2(1, 2)
    assert vec_slot(name)(v, other) is v
    assert (v.x, v.y) == expected


def test_vector_sadd_slot_13_adds_in_place():
    v = QbVector2(1, 2)
    assert vec_slot("_sadd")(v, 1.0, -1.0) is v
    assert (v.x, v.y) == (2.0, 1.0)


@pytest.mark.parametrize("vec, expected", [
    (QbVector2(3.9, -3.9), (3, -3)),
    (QbVector2(1e20, 0), (10**20, 0)),
])
def test_int_tuple_truncates(vec, expected):
    assert vec_slot("c_get_int_tuple")(vec) == expected
    assert vec.get_int_tuple() == expected


@pytest.mark.parametrize("name, args, exc, message", [
    ("cfrom_list", ([1],), ValueError, "expected a list of two numbers, got 1 items"),
    ("cfrom_tuple", ((1, 2, 3),), ValueError, "expected a tuple of two numbers, got 3 items"),
    ("cfrom_tuple", (None,), TypeError, "expected a sequence of two numbers"),
    ("cfrom_list", (["a", 1],), TypeError, "must be real number, not str"),
    ("cfrom_xy", (1, None), TypeError, "must be real number, not NoneType"),
    ("cfrom_qbvector2", (None,), TypeError, "other must be QbVector2, not NoneType"),
    ("_add", (QbVector2(1, 2), QbRect(0, 0, 0, 0)), TypeError, "other must be QbVector2, not quba_ui.fast.qbrect.qbrect.QbRect"),
    ("_iadd", (None, QbVector2(1, 2)), TypeError, "self must be QbVector2, not NoneType"),
    ("c_get_int_tuple", (QbVector2(math.nan, 0),), ValueError, "cannot convert float NaN to integer"),
    ("c_get_int_tuple", (QbVector2(0, math.inf),), OverflowError, "cannot convert float infinity to integer"),
    ("copy", (None, 0), TypeError, "self must be QbVector2, not NoneType"),
])
def test_vector_slots_refuse_bad_input(name, args, exc, message):
    with pytest.raises(exc) as info:
        vec_slot(name)(*args)
    assert str(info.value) == message


def plain(res):
    return (type(res).__name__, res.x, res.y) if isinstance(res, QbVector2) else res


@pytest.mark.parametrize("call, expected", [
    (lambda: vec_slot("copy")(CopyingVec(1, 2), 0), "override"),
    (lambda: vec_slot("copy")(CopyingVec(1, 2), 1), ("QbVector2", 1.0, 2.0)),
    (lambda: vec_slot("copy")(Vec(1, 2), 0), ("QbVector2", 1.0, 2.0)),
    (lambda: vec_slot("sadd")(CopyingVec(1, 2), 1.0, 2.0, 0), ("override", 1.0, 2.0)),
    (lambda: vec_slot("sadd")(CopyingVec(1, 2), 1.0, 2.0, 1), ("QbVector2", 2.0, 4.0)),
    (lambda: vec_slot("sadd")(Vec(1, 2), 1.0, 2.0, 0), ("QbVector2", 2.0, 4.0)),
])
def test_overridable_vector_slots_dispatch_only_with_flag_0(call, expected):
    assert plain(call()) == expected


def test_vector_python_methods():
    v = Vec(1, 2)
    c = v.copy()
    assert type(c) is QbVector2 and (c.x, c.y) == (1.0, 2.0) and c is not v
    s = v.sadd(y=1, x=2)
    assert (s.x, s.y) == (3.0, 3.0) and (v.x, v.y) == (1.0, 2.0)


# --- the other QbRect slots ------------------------------------------------------

RECT_SLOTS = {
    "_add": (1, py, (py, py)), "_sub": (2, py, (py, py)),
    "_mul_scalar": (3, py, (py, ctypes.c_float)), "_mul_rect": (4, py, (py, py)),
    "_iadd": (5, py, (py, py)), "_isub": (6, py, (py, py)), "_imul": (7, py, (py, ctypes.c_float)),
    "union": (8, py, (py, py, ctypes.c_int)), "from_qbvector": (9, py, (py, py)),
    "from_qb_vector_t": (10, py, (QbVector2T, QbVector2T)),
    "collide_rect": (11, ctypes.c_int, (py, py, ctypes.c_int)),
}


def rect_slot(name):
    index, restype, argtypes = RECT_SLOTS[name]
    return method_slot(QbRect, index, restype, *argtypes)


def fields(r):
    return (r.x, r.y, r.w, r.h)


@pytest.mark.parametrize("name, args, expected", [
    ("_add", (QbRect(1, 2, 3, 4), QbRect(10, 20, 30, 40)), (11, 22, 33, 44)),
    ("_sub", (QbRect(1, 2, 3, 4), QbRect(10, 20, 30, 40)), (-9, -18, -27, -36)),
    ("_mul_scalar", (QbRect(1, 2, 3, 4), 0.5), (0.5, 1, 1.5, 2)),
    ("_mul_rect", (QbRect(1, 2, 3, 4), Rect(2, 3, 4, 5)), (2, 6, 12, 20)),
    ("union", (QbRect(0, 0, 2, 2), QbRect(5, -1, 1, 1), 1), (0, -1, 6, 3)),
    ("union", (QbRect(0, 0, 10, 10), QbRect(2, 2, 1, 1), 0), (0, 0, 10, 10)),
    ("from_qbvector", (QbVector2(1, 2), Vec(3, 4)), (1, 2, 3, 4)),
    ("from_qbvector", (SimpleNamespace(x=1, y=2), SimpleNamespace(x=0.1, y=4)), (1, 2, f32(0.1), 4)),
    ("from_qb_vector_t", (QbVector2T(1, 2), QbVector2T(3, 4.5)), (1, 2, 3, 4.5)),
])
def test_rect_slots_make_new_rects(name, args, expected):
    res = rect_slot(name)(*args)
    assert type(res) is QbRect
    assert fields(res) == expected
    assert all(res is not a for a in args)


@pytest.mark.parametrize("name, other, expected", [
    ("_iadd", QbRect(10, 20, 30, 40), (11, 22, 33, 44)),
    ("_isub", QbRect(1, 1, 1, 1), (0, 1, 2, 3)),
    ("_imul", 2.0, (2, 4, 6, 8)),
])
def test_rect_inplace_slots_return_self(name, other, expected):
    r = QbRect(1, 2, 3, 4)
    assert rect_slot(name)(r, other) is r
    assert fields(r) == expected


@pytest.mark.parametrize("a, b, expected", [
    (QbRect(0, 0, 10, 10), QbRect(5, 5, 10, 10), 1),
    (QbRect(0, 0, 10, 10), QbRect(2, 2, 1, 1), 1),
    (QbRect(0, 0, 10, 10), QbRect(10, 0, 5, 5), 0),  # touching edges
    (QbRect(0, 0, 10, 10), QbRect(0, 11, 5, 5), 0),
])
def test_collide_rect(a, b, expected):
    assert rect_slot("collide_rect")(a, b, 1) == expected
    assert rect_slot("collide_rect")(b, a, 0) == expected
    assert a.collide_rect(b) is bool(expected)


OVERLAPPING = QbRect(0.5, 0.5, 1, 1)
RECT_CLASS = "quba_ui.fast.qbrect.qbrect.QbRect"


@pytest.mark.parametrize("flag, other, expected", [
    (0, OVERLAPPING, 0),  # the override answers True only for None
    (0, None, 1),
    (1, OVERLAPPING, 1),
])
def test_collide_rect_slot_dispatches_only_with_flag_0(flag, other, expected):
    assert rect_slot("collide_rect")(CollidingRect(0, 0, 1, 1), other, flag) == expected


def test_union_slot_dispatches_only_with_flag_0():
    assert rect_slot("union")(CollidingRect(0, 0, 1, 1), OVERLAPPING, 0) == ("override", OVERLAPPING)
    assert fields(rect_slot("union")(CollidingRect(0, 0, 1, 1), OVERLAPPING, 1)) == (0, 0, 1.5, 1.5)
    assert CollidingRect(0, 0, 1, 1).union(OVERLAPPING) == ("override", OVERLAPPING)


@pytest.mark.parametrize("name, args, exc, message", [
    ("_add", (QbRect(1, 2, 3, 4), None), TypeError, "other must be QbRect, not NoneType"),
    ("_mul_scalar", (QbVector2(1, 2), 1.0), TypeError, "self must be QbRect, not quba_ui.fast.qbvector2.qbvector2.QbVector2"),
    ("union", (QbRect(1, 2, 3, 4), None, 0), TypeError, "other must be QbRect, not NoneType"),
    ("from_qbvector", (None, QbVector2(1, 2)), AttributeError, "'NoneType' object has no attribute 'x'"),
    ("from_qbvector", (SimpleNamespace(x="a", y=1), QbVector2(1, 2)), TypeError, "must be real number, not str"),
    ("collide_rect", (None, QbRect(1, 2, 3, 4), 0), TypeError, "self must be QbRect, not NoneType"),
])
def test_rect_slots_refuse_bad_input(name, args, exc, message):
    with pytest.raises(exc) as info:
        rect_slot(name)(*args)
    assert str(info.value) == message


@pytest.mark.parametrize("method, args, message", [
    ("union", (None,), f"Argument 'other' has incorrect type (expected {RECT_CLASS}, got NoneType)"),
    ("collide_rect", ((0, 0, 1, 1),), f"Argument 'other' has incorrect type (expected {RECT_CLASS}, got tuple)"),
    ("union", (), "union() takes exactly 1 positional argument (0 given)"),
])
def test_rect_python_methods_check_their_argument(method, args, message):
    with pytest.raises(TypeError) as info:
        getattr(QbRect(0, 0, 1, 1), method)(*args)
    assert str(info.value) == message


def test_rect_union_python_method():
    u = Rect(0, 0, 1, 1).union(other=QbRect(2, 2, 1, 1))
    assert type(u) is QbRect and fields(u) == (0, 0, 3, 3)


# --- QbShader's slot -------------------------------------------------------------

def shader_slot():
    return method_slot(QbShader, 0, py, py, py)


class FakeRl:
    def __init__(self, ready):
        self.ready = ready

    def is_window_ready(self):
        return self.ready


@pytest.mark.parametrize("vs, fs, exc, message", [
    (None, 5, TypeError, "shader code must be str or None, not int"),
    (b"x", None, TypeError, "shader code must be str or None, not bytes"),
    (None, None, RuntimeError, "cannot create a shader without a raylib window"),
])
def test_create_from_code_refuses(monkeypatch, vs, fs, exc, message):
    monkeypatch.setattr(md, "rl", FakeRl(False))
    for call in (shader_slot(), QbShader.create_from_code):
        with pytest.raises(exc) as info:
            call(vs, fs)
        assert str(info.value) == message


def test_create_from_code_with_a_window(window):
    rl = window
    default = shader_slot()(None, None)
    assert type(default) is QbShader
    assert default.id == rl.rl.rlGetShaderIdDefault()
    assert default.locs == int(rl.ffi.cast("uintptr_t", rl.rl.rlGetShaderLocsDefault()))

    fs = "#version 330\nout vec4 finalColor;\nvoid main() { finalColor = vec4(1.0); }\n"
    own = QbShader.create_from_code(None, fs)
    assert own.id not in (0, default.id) and own.locs
    # hand the fields back to raylib as its own Shader record
    shader = rl.Shader(own.id, rl.ffi.cast("int *", own.locs))
    assert rl.is_shader_valid(shader)
    rl.unload_shader(shader)


@pytest.fixture(scope="module")
def window(raylib_window):
    return raylib_window


# --- overridable slots, native callers, traceback entries ------------------------

@pytest.mark.parametrize("call, message", [
    (lambda: vec_slot("copy")(Stray(), 0), "self must be QbVector2, not Stray"),
    (lambda: vec_slot("sadd")(Stray(), 1.0, 2.0, 0), "self must be QbVector2, not Stray"),
    (lambda: rect_slot("union")(Stray(), OVERLAPPING, 0), "self must be QbRect, not Stray"),
    (lambda: rect_slot("collide_rect")(Stray(), OVERLAPPING, 0), "self must be QbRect, not Stray"),
    (lambda: method_slot(QbVector2, 14, py, ctypes.c_void_p, ctypes.c_int)(None, 0),
     "self must be QbVector2, not NULL"),
    (lambda: method_slot(QbVector2, 15, py, ctypes.c_void_p, ctypes.c_double, ctypes.c_double, ctypes.c_int)(
        None, 1.0, 2.0, 0), "self must be QbVector2, not NULL"),
    # an override is never handed a null argument
    (lambda: method_slot(QbRect, 8, py, py, ctypes.c_void_p, ctypes.c_int)(CollidingRect(0, 0, 1, 1), None, 0),
     "other must be QbRect, not NULL"),
    (lambda: method_slot(QbRect, 11, ctypes.c_int, py, ctypes.c_void_p, ctypes.c_int)(
        CollidingRect(0, 0, 1, 1), None, 0), "other must be QbRect, not NULL"),
], ids=["copy", "sadd", "union", "collide_rect", "copy-null", "sadd-null", "union-null", "collide_rect-null"])
def test_overridable_slots_refuse_what_is_no_instance_before_looking_for_an_override(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


VEC = "quba_ui.fast.qbvector2.qbvector2.QbVector2."
RECT = "quba_ui.fast.qbrect.qbrect.QbRect."
SHADER = "quba_ui.fast.qbshader.qbshader.QbShader."


@pytest.mark.parametrize("call, exc, entry", [
    (lambda: QbVector2(1, "a"), TypeError, VEC + "__init__"),
    (lambda: QbRect(1, 2, 3), TypeError, RECT + "__init__"),
    (lambda: QbShader(-1), OverflowError, SHADER + "__init__"),
    (lambda: QbVector2(0, 0).sadd("a", 1), TypeError, VEC + "sadd"),
    (lambda: QbVector2(0, 0).copy(1), TypeError, VEC + "copy"),
    (lambda: QbRect(0, 0, 1, 1).union(None), TypeError, RECT + "union"),
    (lambda: QbRect(0, 0, 1, 1).collide_rect(), TypeError, RECT + "collide_rect"),
    (lambda: QbShader.create_from_code(1, None), TypeError, SHADER + "create_from_code"),
    (lambda: setattr(QbVector2(0, 0), "x", "a"), TypeError, VEC + "x.__set__"),
    (lambda: setattr(QbRect(0, 0, 0, 0), "h", None), TypeError, RECT + "h.__set__"),
    (lambda: setattr(QbShader(0), "locs", -1), OverflowError, SHADER + "locs.__set__"),
    (lambda: vec_slot("_add")(QbVector2(0, 0), None), TypeError, VEC + "_add"),
    (lambda: vec_slot("cfrom_list")([1]), ValueError, VEC + "cfrom_list"),
    (lambda: vec_slot("c_get_int_tuple")(QbVector2(math.nan, 0)), ValueError, VEC + "c_get_int_tuple"),
    (lambda: vec_slot("copy")(None, 1), TypeError, VEC + "copy"),
    (lambda: rect_slot("from_qbvector")(None, QbVector2(1, 2)), AttributeError, RECT + "from_qbvector"),
    (lambda: rect_slot("union")(None, OVERLAPPING, 0), TypeError, RECT + "union"),
    (lambda: shader_slot()(1, None), TypeError, SHADER + "c_create_from_code"),
    # a failing override, or an override's answer without a truth value
    (lambda: vec_slot("copy")(Failing(0, 0), 0), KeyError, VEC + "copy"),
    (lambda: vec_slot("sadd")(Failing(0, 0), 1.0, 2.0, 0), KeyError, VEC + "sadd"),
    (lambda: rect_slot("union")(FailingRect(0, 0, 1, 1), OVERLAPPING, 0), KeyError, RECT + "union"),
    (lambda: rect_slot("collide_rect")(FailingRect(0, 0, 1, 1), OVERLAPPING, 0), KeyError, RECT + "collide_rect"),
    (lambda: rect_slot("collide_rect")(UntrueRect(0, 0, 1, 1), OVERLAPPING, 0), ValueError, RECT + "collide_rect"),
])
def test_a_failure_names_the_member_once(call, exc, entry):
    with pytest.raises(exc) as info:
        call()
    assert [f.name for f in traceback.extract_tb(info.tb) if f.name.startswith("quba_ui.")] == [entry]


@pytest.mark.parametrize("cls, name", [
    (QbVector2, "copy"), (QbVector2, "sadd"), (QbVector2, "get_int_tuple"), (QbVector2, "__reduce__"),
    (QbRect, "union"), (QbRect, "collide_rect"), (QbRect, "__reduce__"),
    (QbShader, "__reduce__"), (QbShader, "create_from_code"),
])
def test_methods_are_package_function_objects(cls, name):
    f = inspect.getattr_static(cls, name)
    if name == "create_from_code":
        assert isinstance(f, staticmethod)
        f = f.__func__
    assert type(f).__name__ == "quba_function"
    assert (f.__module__, f.__qualname__, f.__doc__) == (cls.__module__, f"{cls.__name__}.{name}", None)


# --- Python attributes -----------------------------------------------------------

@pytest.mark.parametrize("obj, attr, value, expected", [
    (QbVector2(0, 0), "x", 3, 3.0),
    (QbVector2(0, 0), "y", True, 1.0),
    (QbVector2(0, 0), "x", Fraction(1, 4), 0.25),
    (QbVector2(0, 0), "y", FloatOnly(-2.5), -2.5),
    (QbVector2(0, 0), "x", 2**53 + 1, float(2**53)),
    (Vec(0, 0), "y", IndexOnly(7), 7.0),
    (QbRect(0, 0, 0, 0), "x", 0.1, f32(0.1)),
    (QbRect(0, 0, 0, 0), "w", 1e300, math.inf),
    (Rect(0, 0, 0, 0), "h", -1, -1.0),
    (QbShader(0), "id", 2**32 - 1, 2**32 - 1),
    (QbShader(0), "id", IndexOnly(5), 5),
    (Shader(0), "locs", 2**64 - 1, 2**64 - 1),
    (QbShader(0, 5), "locs", 0, 0),
])
def test_attribute_round_trip(obj, attr, value, expected):
    setattr(obj, attr, value)
    assert getattr(obj, attr) == expected
    assert type(getattr(obj, attr)) is type(expected)


@pytest.mark.parametrize("obj, attr, value, exc, message", [
    (QbVector2(1, 2), "x", "3", TypeError, "must be real number, not str"),
    (QbVector2(1, 2), "y", None, TypeError, "must be real number, not NoneType"),
    (QbVector2(1, 2), "x", 10**400, OverflowError, "int too large to convert to float"),
    (QbVector2(1, 2), "x", Raising(), ZeroDivisionError, "boom"),
    (QbRect(1, 2, 3, 4), "h", [1], TypeError, "must be real number, not list"),
    (QbShader(1, 2), "id", -1, OverflowError, "can't convert negative value to unsigned int"),
    (QbShader(1, 2), "id", 2**32, OverflowError, "value too large to convert to unsigned int"),
    (QbShader(1, 2), "id", 2**100, OverflowError, "value too large to convert to unsigned int"),
    (QbShader(1, 2), "id", 1.0, TypeError, "'float' object cannot be interpreted as an integer"),
    (QbShader(1, 2), "locs", -1, OverflowError, "can't convert negative value to size_t"),
    (QbShader(1, 2), "locs", 2**64, OverflowError, "Python int too large to convert to C size_t"),
    (QbShader(1, 2), "locs", "0", TypeError, "'str' object cannot be interpreted as an integer"),
])
def test_attribute_assignment_errors_keep_the_value(obj, attr, value, exc, message):
    before = getattr(obj, attr)
    with pytest.raises(exc) as info:
        setattr(obj, attr, value)
    assert str(info.value) == message
    assert getattr(obj, attr) == before


@pytest.mark.parametrize("obj, attr", [
    (QbVector2(1, 2), "x"), (QbVector2(1, 2), "y"),
    (QbRect(1, 2, 3, 4), "x"), (QbRect(1, 2, 3, 4), "y"), (QbRect(1, 2, 3, 4), "w"),
    (QbRect(1, 2, 3, 4), "h"), (QbShader(1, 2), "id"), (QbShader(1, 2), "locs"),
    (Vec(1, 2), "x"),
])
def test_deleting_an_attribute_is_a_type_error(obj, attr):
    before = getattr(obj, attr)
    with pytest.raises(TypeError) as info:
        delattr(obj, attr)
    assert str(info.value) == f"cannot delete attribute '{attr}'"
    assert getattr(obj, attr) == before


@pytest.mark.parametrize("cls, attrs", [
    (QbVector2, ("x", "y")), (QbRect, ("x", "y", "w", "h")), (QbShader, ("id", "locs")),
])
def test_new_without_init_gives_zero_fields(cls, attrs):
    obj = cls.__new__(cls)
    assert all(getattr(obj, a) == 0 for a in attrs)


# --- constructors ----------------------------------------------------------------

@pytest.mark.parametrize("call, expected", [
    (lambda: QbVector2(10, 20), (10.0, 20.0)),
    (lambda: QbVector2(y=2, x=1), (1.0, 2.0)),
    (lambda: QbVector2(1, y=FloatOnly(2.5)), (1.0, 2.5)),
    (lambda: QbRect(1, 2, h=4, w=3), (1.0, 2.0, 3.0, 4.0)),
    (lambda: QbShader(3), (3, 0)),
    (lambda: QbShader(id=3, locs=IndexOnly(8)), (3, 8)),
])
def test_constructor_forms(call, expected):
    obj = call()
    names = {QbVector2: ("x", "y"), QbRect: ("x", "y", "w", "h"), QbShader: ("id", "locs")}
    assert tuple(getattr(obj, a) for a in names[type(obj)]) == expected


def own_message(call):
    """The interpreter's message for the same failure, read from the interpreter running the tests."""
    with pytest.raises(TypeError) as info:
        call()
    return str(info.value)


@pytest.mark.parametrize("call, exc, message", [
    (lambda: QbVector2(), TypeError, "__init__() takes exactly 2 positional arguments (0 given)"),
    (lambda: QbVector2(1), TypeError, "__init__() takes exactly 2 positional arguments (1 given)"),
    (lambda: QbVector2(1, 2, 3), TypeError, "__init__() takes exactly 2 positional arguments (3 given)"),
    (lambda: QbVector2(1, 2, z=3), TypeError, "__init__() got an unexpected keyword argument 'z'"),
    (lambda: QbVector2(1, 2, **{"\udc80": 1}), TypeError, "__init__() got an unexpected keyword argument '\udc80'"),
    (lambda: QbShader(1, z=3), TypeError, "__init__() got an unexpected keyword argument 'z'"),
    (lambda: QbVector2("1", 2), TypeError, "must be real number, not str"),
    (lambda: QbVector2(1, None), TypeError, "must be real number, not NoneType"),
    (lambda: QbVector2(1, 10**400), OverflowError, "int too large to convert to float"),
    (lambda: QbVector2(Raising(), 0), ZeroDivisionError, "boom"),
    # the interpreter's own float conversion, whose wording changed in 3.15
    (lambda: QbVector2(FloatOnly("x"), 0), TypeError, own_message(lambda: math.sqrt(FloatOnly("x")))),
    (lambda: QbRect(1, 2, 3), TypeError, "__init__() takes exactly 4 positional arguments (3 given)"),
    (lambda: QbRect(1, 2, 3, 4, 5), TypeError, "__init__() takes exactly 4 positional arguments (5 given)"),
    (lambda: QbRect(1, 2, 3, b"4"), TypeError, "must be real number, not bytes"),
    (lambda: QbShader(), TypeError, "__init__() takes at least 1 positional argument (0 given)"),
    (lambda: QbShader(1, 2, 3), TypeError, "__init__() takes at most 2 positional arguments (3 given)"),
    (lambda: QbShader(1.5), TypeError, "'float' object cannot be interpreted as an integer"),
    (lambda: QbShader(-1), OverflowError, "can't convert negative value to unsigned int"),
    (lambda: QbShader(2**32), OverflowError, "value too large to convert to unsigned int"),
    (lambda: QbShader(1, -5), OverflowError, "can't convert negative value to size_t"),
    (lambda: QbShader(Raising()), ZeroDivisionError, "boom"),
])
def test_constructor_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


def test_failed_reinit_keeps_the_fields():
    v = QbVector2(1, 2)
    with pytest.raises(TypeError):
        v.__init__(3, "4")
    assert (v.x, v.y) == (1.0, 2.0)
    v.__init__(3, 4)
    assert (v.x, v.y) == (3.0, 4.0)


# --- subclasses ------------------------------------------------------------------

def test_subclass_with_its_own_init():
    v = NamedVec(1, 2, name="pos")
    assert isinstance(v, QbVector2)
    assert (v.x, v.y, v.name) == (1.0, 2.0, "pos")
    assert read(v, ctypes.c_double, 24) == 1.0
    v.x = 5
    assert read(v, ctypes.c_double, 24) == 5.0


def test_subclass_with_slots_has_no_dict():
    r = SlottedRect(1, 2, 3, 4)
    r.tag = "t"
    assert not hasattr(r, "__dict__")
    assert fields(r) == (1, 2, 3, 4)


# --- repr, equality, hashing ----------------------------------------------------

@pytest.mark.parametrize("obj, text", [
    (QbVector2(10, 20), "QbVector2(10.0, 20.0)"),
    (QbVector2(-0.1, 1e300), "QbVector2(-0.1, 1e+300)"),
    (QbVector2(math.nan, -math.inf), "QbVector2(nan, -inf)"),
    (Vec(1, 2), "Vec(1.0, 2.0)"),
    (QbRect(0, 0.5, 640, 480), "QbRect(0.0, 0.5, 640.0, 480.0)"),
    (QbRect(0.1, 0, 0, 0), "QbRect(0.10000000149011612, 0.0, 0.0, 0.0)"),
    (Rect(1, 2, 3, 4), "Rect(1.0, 2.0, 3.0, 4.0)"),
    (QbShader(3, 0x7F00), "QbShader(3, 0x7f00)"),
    (QbShader(4294967295), "QbShader(4294967295, 0x0)"),
    (Shader(1, 2), "Shader(1, 0x2)"),
])
def test_repr(obj, text):
    assert repr(obj) == text


@pytest.mark.parametrize("a, b, equal", [
    (QbVector2(1, 2), QbVector2(1, 2), True),
    (QbVector2(1, 2), Vec(1, 2), True),
    (QbVector2(1, 2), QbVector2(1, 3), False),
    (QbVector2(math.nan, 0), QbVector2(math.nan, 0), False),
    (QbVector2(1, 2), (1, 2), False),
    (QbRect(1, 2, 3, 4), QbRect(1, 2, 3, 4), True),
    (QbRect(1, 2, 3, 4), QbRect(1, 2, 3, 5), False),
    (QbRect(1, 2, 3, 4), QbVector2(1, 2), False),
    (QbShader(1, 2), Shader(1, 2), True),
    (QbShader(1, 2), QbShader(1, 3), False),
])
def test_equality_by_fields(a, b, equal):
    assert (a == b) is equal
    assert (a != b) is not equal


@pytest.mark.parametrize("cls, args", CLASSES)
def test_mutable_values_are_unhashable(cls, args):
    with pytest.raises(TypeError, match="^unhashable type: "):
        hash(cls(*args))


def test_ordering_is_not_defined():
    with pytest.raises(TypeError):
        QbVector2(1, 2) < QbVector2(3, 4)


# --- pickling and copying --------------------------------------------------------

def _named():
    v = NamedVec(1.5, -2, name="anchor")
    v.extra = [1, 2]
    return v


PICKLED = [
    pytest.param(lambda: QbVector2(1.5, -2.25), ("x", "y"), id="QbVector2"),
    pytest.param(lambda: QbVector2(math.inf, -0.0), ("x", "y"), id="QbVector2-inf"),
    pytest.param(lambda: Vec(3, 4), ("x", "y"), id="Vec"),
    pytest.param(_named, ("x", "y", "name", "extra"), id="NamedVec"),
    pytest.param(lambda: QbRect(0.1, 2, 3, 4), ("x", "y", "w", "h"), id="QbRect"),
    pytest.param(lambda: Rect(1, 2, 3, 4), ("x", "y", "w", "h"), id="Rect"),
    pytest.param(lambda: QbShader(7, 2**64 - 1), ("id", "locs"), id="QbShader"),
    pytest.param(lambda: Shader(7), ("id", "locs"), id="Shader"),
]


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("make, attrs", PICKLED)
def test_pickle_round_trip(make, attrs, protocol):
    obj = make()
    back = pickle.loads(pickle.dumps(obj, protocol))
    assert type(back) is type(obj)
    assert [getattr(back, a) for a in attrs] == [getattr(obj, a) for a in attrs]


@pytest.mark.parametrize("copier", [copy.copy, copy.deepcopy])
@pytest.mark.parametrize("make, attrs", PICKLED)
def test_copy_round_trip(make, attrs, copier):
    obj = make()
    back = copier(obj)
    assert back is not obj and type(back) is type(obj)
    assert [getattr(back, a) for a in attrs] == [getattr(obj, a) for a in attrs]


def test_deepcopy_copies_subclass_state():
    obj = _named()
    back = copy.deepcopy(obj)
    assert back.extra == obj.extra and back.extra is not obj.extra


def test_slotted_subclass_pickles_its_fields():
    back = pickle.loads(pickle.dumps(SlottedRect(1, 2, 3, 4)))
    assert type(back) is SlottedRect and fields(back) == (1, 2, 3, 4)


def test_reduce_shape():
    assert QbVector2(1, 2).__reduce__() == (QbVector2, (1.0, 2.0))
    assert Rect(1, 2, 3, 4).__reduce__() == (Rect, (1.0, 2.0, 3.0, 4.0))
    assert QbShader(1, 2).__reduce__() == (QbShader, (1, 2))
