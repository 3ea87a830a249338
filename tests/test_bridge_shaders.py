"""Shader mode, locations and uniforms on plain shader objects (attributes id, locs)."""
import ctypes
import math

import pytest
import rlrec
from rlrec import Call, Shader, f32, floats, ints

import quba_ui.fast.raylib.quba_raylib as qr
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

from bridge_support import NO_MEMORY, Probe, raylib, refused_for_null_slot, tb_names  # noqa: F401  (raylib: autouse)
from support import FloatOnly, IndexOnly, IntOnly, capsule_pointer

M = "quba_ui.fast.raylib.quba_raylib."
QBVECTOR2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"


class PlainShader:
    def __init__(self, id=7, locs=0x1000):
        self.id = id
        self.locs = locs


class NoId:
    locs = 0x1000


SH = PlainShader()
REC = Shader(7, 0x1000)


# ---- _get_c_shader, seen through begin_shader_mode ---------------------------------

@pytest.mark.parametrize("id_, locs, record", [
    (7, 0x1000, Shader(7, 0x1000)),
    (0, 0, Shader(0, 0)),
    (4294967295, 2**64 - 1, Shader(4294967295, 2**64 - 1)),
    (3.9, 16.7, Shader(3, 16)),
    (True, False, Shader(1, 0)),
    (IntOnly(9), IntOnly(32), Shader(9, 32)),
])
def test_shader_record_from_attributes(id_, locs, record):
    assert qr.begin_shader_mode(PlainShader(id_, locs)) is None
    assert rlrec.calls() == [Call("BeginShaderMode", (record,))]


@pytest.mark.parametrize("shader, exc, msg", [
    (PlainShader(id=-1), OverflowError, "can't convert negative value to unsigned int"),
    (PlainShader(id=2**32), OverflowError, "value too large to convert to unsigned int"),
    (PlainShader(id="1"), TypeError, "an integer is required"),
    (PlainShader(id=IntOnly("x")), TypeError, "__int__ returned non-int (type str)"),
    (PlainShader(locs=-1), OverflowError, "can't convert negative value to size_t"),
    (PlainShader(locs=None), TypeError, "an integer is required"),
    (NoId(), AttributeError, "'NoId' object has no attribute 'id'"),
    (object(), AttributeError, "'object' object has no attribute 'id'"),
    (None, AttributeError, "'NoneType' object has no attribute 'id'"),
])
def test_shader_record_failures(shader, exc, msg):
    with pytest.raises(exc) as ei:
        qr.begin_shader_mode(shader)
    assert str(ei.value) == msg
    assert tb_names(ei) == [M + "begin_shader_mode", M + "_get_c_shader"]
    assert rlrec.calls() == []


def test_shader_locs_beyond_64_bits_fails_with_pythons_overflow():
    with pytest.raises(OverflowError):
        qr.begin_shader_mode(PlainShader(locs=2**64))
    assert rlrec.calls() == []


def test_shader_id_read_and_converted_before_locs():
    seen = []

    class Logged:
        @property
        def id(self):
            seen.append("id")
            return -1

        @property
        def locs(self):
            seen.append("locs")
            return 0

    with pytest.raises(OverflowError, match="^can't convert negative value to unsigned int$"):
        qr.begin_shader_mode(Logged())
    assert seen == ["id"]


def test_shader_attribute_values_are_released():
    import sys
    value = 10**30 % (2**32)  # a fresh int object
    holder = PlainShader(id=value)
    before = sys.getrefcount(value)
    for _ in range(100):
        qr.begin_shader_mode(holder)
    assert sys.getrefcount(value) == before


# ---- begin / end shader mode ---------------------------------------------------------

def test_end_shader_mode_calls_raylib_without_a_begin():
    assert qr.end_shader_mode() is None
    assert rlrec.calls() == [Call("EndShaderMode", ())]


def test_begin_then_end():
    qr.begin_shader_mode(shader=SH)
    qr.end_shader_mode()
    assert rlrec.names() == ["BeginShaderMode", "EndShaderMode"]


def test_keywords_accepted():
    qr.set_shader_value(uniform_type=3, value=(1.0,), loc_index=2, shader=SH)
    qr.get_shader_location(name="a", shader=SH)
    assert rlrec.names() == ["SetShaderValue", "GetShaderLocation"]


# ---- get_shader_location ----------------------------------------------------------

@pytest.mark.parametrize("answer", [5, 0, -1, 2**31 - 1, -2**31])
def test_location_is_raylibs_answer(answer):
    rlrec.set_location_for("u_time", answer)
    assert qr.get_shader_location(SH, "u_time") == answer
    assert rlrec.calls() == [Call("GetShaderLocation", (REC, "u_time"))]


@pytest.mark.parametrize("name, sent", [
    ("", ""),
    ("é∂", "é∂"),
    ("ab\0cd", "ab"),  # the name ends at its first NUL
])
def test_location_name_bytes(name, sent):
    qr.get_shader_location(SH, name)
    assert rlrec.calls() == [Call("GetShaderLocation", (REC, sent))]


def test_location_name_none_fails_after_the_shader():
    with pytest.raises(AttributeError) as ei:
        qr.get_shader_location(SH, None)
    assert str(ei.value) == "'NoneType' object has no attribute 'encode'"
    assert tb_names(ei) == [M + "get_shader_location"]
    with pytest.raises(AttributeError, match="'NoId' object has no attribute 'id'"):
        qr.get_shader_location(NoId(), None)
    assert rlrec.calls() == []


def test_location_name_lone_surrogate():
    with pytest.raises(UnicodeEncodeError, match="surrogates not allowed"):
        qr.get_shader_location(SH, "a\ud800")
    assert rlrec.calls() == []


@pytest.mark.parametrize("name", [b"u", 1, type("S", (str,), {})("u")])
def test_location_name_type_checked_before_the_shader(name):
    with pytest.raises(TypeError) as ei:
        qr.get_shader_location(NoId(), name)
    assert str(ei.value) == (
        f"Argument 'name' has incorrect type (expected str, got {type(name).__name__})")
    assert rlrec.calls() == []


# ---- set_shader_value ------------------------------------------------------------

def sent_value():
    (call,) = rlrec.calls()
    assert call.name == "SetShaderValue"
    shader, loc, data, code = call.args
    assert shader == REC
    return loc, data, code


@pytest.mark.parametrize("code, value, as_floats, expected", [
    (3, (1.5, 2, 3), True, (1.5, 2.0, 3.0, 0.0)),  # the slot the tuple misses is zero
    (3, (), True, (0.0, 0.0, 0.0, 0.0)),
    (0, (0.1,), True, (f32(0.1),)),
    (1, (FloatOnly(2.5), IndexOnly(3)), True, (2.5, 3.0)),
    (2, (True, False, 1e40), True, (1.0, 0.0, math.inf)),
    (3, (1, 2, 3, 4, "never converted"), True, (1.0, 2.0, 3.0, 4.0)),
    (3, (1, 2, 3, 4, Probe()), True, (1.0, 2.0, 3.0, 4.0)),
    (-1, (2**32 + 5, 7), False, (5, 7, 0, 0)),
    (8, (-2, 2**31, 2**63 - 1, -2**63), False, (-2, -2**31, -1, 0)),
    (7, (), False, (0, 0, 0, 0)),
    (4, (True,), False, (1,)),
    (5, (IndexOnly(-9), IndexOnly(2**40 + 3)), False, (-9, 3)),
    (-100, (1, 2, 3, 4, "x"), False, (1, 2, 3, 4)),
])
def test_set_shader_value_buffer(code, value, as_floats, expected):
    assert qr.set_shader_value(SH, 11, value, code) is None
    loc, data, sent_code = sent_value()
    assert (loc, sent_code) == (11, code)
    assert (floats(data) if as_floats else ints(data)) == expected
    assert not Probe.touched


@pytest.mark.parametrize("code, value, exc, msg, as_floats, expected", [
    (8, (1, 2.5, 3), TypeError, "'float' object cannot be interpreted as an integer", False, (1, -1, 3, 0)),
    (-1, (IntOnly(1),), TypeError, "'IntOnly' object cannot be interpreted as an integer", False, (-1, 0, 0, 0)),
    (7, (2**64, 1), OverflowError, None, False, (-1, 1, 0, 0)),
    (5, (0.5, 1), TypeError, "'float' object cannot be interpreted as an integer", False, (-1, 1)),
    (3, (1.0, "a", 3.0), TypeError, "must be real number, not str", True, (1.0, -1.0, 3.0, 0.0)),
    (3, (2**1024,), OverflowError, "int too large to convert to float", True, (-1.0, 0.0, 0.0, 0.0)),
    (3, ("a", Probe(), Probe()), TypeError, "must be real number, not str", True, (-1.0, 0.0, 0.0, 0.0)),
    # several items fail: every one is converted, the first failure is raised
    (3, ("a", None, 2.0, 2**1024), TypeError, "must be real number, not str", True, (-1.0, -1.0, 2.0, -1.0)),
    (9, ("a", Probe(), Probe(), Probe(), "never converted"), TypeError,
     "'str' object cannot be interpreted as an integer", False, (-1, 0, 0, 0)),
])
def test_set_shader_value_item_failure_still_calls_raylib(code, value, exc, msg, as_floats, expected):
    with pytest.raises(exc) as ei:
        qr.set_shader_value(SH, 2, value, code)
    if msg is not None:
        assert str(ei.value) == msg
    assert tb_names(ei) == [M + "set_shader_value"]
    _, data, _ = sent_value()
    assert (floats(data) if as_floats else ints(data)) == expected
    # the items after a failing one are still converted (up to the fourth)
    assert Probe.touched == any(isinstance(v, Probe) for v in value[:4])


def test_set_shader_value_first_error_is_raised():
    class Boom:
        def __float__(self):
            raise ZeroDivisionError("first")

    with pytest.raises(ZeroDivisionError, match="first"):
        qr.set_shader_value(SH, 0, (Boom(), "second"), 3)
    assert rlrec.names() == ["SetShaderValue"]


def test_set_shader_value_none_tuple_refused_before_raylib():
    with pytest.raises(TypeError) as ei:
        qr.set_shader_value(SH, 0, None, 3)
    assert str(ei.value) == "'NoneType' object is not subscriptable"
    assert rlrec.calls() == []


@pytest.mark.parametrize("loc, sent", [(0, 0), (-1, -1), (2.9, 2), (-2.9, -2), (IntOnly(5), 5), (2**31 - 1, 2**31 - 1)])
def test_loc_index_conversion(loc, sent):
    qr.set_shader_value(SH, loc, (1.0,), 0)
    assert sent_value()[0] == sent


@pytest.mark.parametrize("code, sent", [(3.7, 3), (True, 1), (IntOnly(2), 2)])
def test_uniform_type_conversion(code, sent):
    qr.set_shader_value(SH, 0, (1.0,), code)
    assert sent_value()[2] == sent


# Declared order: loc_index, uniform_type, value's type, then the shader.
@pytest.mark.parametrize("args, exc, msg", [
    ((NoId(), "x", [1], "y"), TypeError, "an integer is required"),
    ((NoId(), 2**31, [1], "y"), OverflowError, "value too large to convert to int"),
    ((NoId(), 0, [1], "y"), TypeError, "an integer is required"),
    ((NoId(), 0, [1], -2**31 - 1), OverflowError, "value too large to convert to int"),
    ((NoId(), 0, [1], 0), TypeError, "Argument 'value' has incorrect type (expected tuple, got list)"),
    ((NoId(), 0, type("T", (tuple,), {})((1,)), 0), TypeError,
     "Argument 'value' has incorrect type (expected tuple, got T)"),
    ((NoId(), 0, (1,), 0), AttributeError, "'NoId' object has no attribute 'id'"),
])
def test_set_shader_value_argument_order(args, exc, msg):
    with pytest.raises(exc) as ei:
        qr.set_shader_value(*args)
    assert str(ei.value) == msg
    assert rlrec.calls() == []


# ---- the fixed-shape setters ------------------------------------------------------

TUPLE_SETTERS = [
    ("set_shader_value_vec2_tuple", 2, 1),
    ("set_shader_value_vec4_tuple", 4, 3),
]


@pytest.mark.parametrize("name, n, code", TUPLE_SETTERS)
@pytest.mark.parametrize("extra", [(), (99,), ("ignored", Probe())])
def test_vector_tuple_sent(name, n, code, extra):
    value = (1, 2.5, FloatOnly(0.1), IndexOnly(-4))[:n] + extra
    getattr(qr, name)(SH, 3, value)
    loc, data, sent_code = sent_value()
    assert (loc, sent_code) == (3, code)
    assert floats(data) == (1.0, 2.5, f32(0.1), -4.0)[:n]
    assert not Probe.touched


@pytest.mark.parametrize("name, n, code", TUPLE_SETTERS)
@pytest.mark.parametrize("first, rest", [("a", Probe()), ("a", None)], ids=["then numbers", "then failures"])
def test_vector_tuple_converts_every_item_then_raises_the_first_failure(name, n, code, first, rest):
    with pytest.raises(TypeError) as ei:
        getattr(qr, name)(SH, 0, (first,) + (rest,) * (n - 1))
    assert str(ei.value) == "must be real number, not str"
    assert tb_names(ei) == [M + name]
    assert rlrec.calls() == []
    assert Probe.touched == isinstance(rest, Probe)


@pytest.mark.parametrize("name, n, short", [
    ("set_shader_value_vec2_tuple", 2, 0),
    ("set_shader_value_vec2_tuple", 2, 1),
    ("set_shader_value_vec4_tuple", 4, 0),
    ("set_shader_value_vec4_tuple", 4, 3),
])
def test_vector_tuple_too_short_refused(name, n, short):
    with pytest.raises(TypeError) as ei:
        getattr(qr, name)(SH, 0, (Probe(),) * short)
    assert str(ei.value) == f"tuple of at least {n} items expected, got {short}"
    assert rlrec.calls() == []
    assert not Probe.touched


@pytest.mark.parametrize("name, n, code", TUPLE_SETTERS)
def test_vector_tuple_none_refused(name, n, code):
    with pytest.raises(TypeError) as ei:
        getattr(qr, name)(SH, 0, None)
    assert str(ei.value) == "'NoneType' object is not subscriptable"
    assert rlrec.calls() == []


@pytest.mark.parametrize("name, n, code", TUPLE_SETTERS)
@pytest.mark.parametrize("args, exc, msg", [
    ((NoId(), "x", [1]), TypeError, "an integer is required"),
    ((NoId(), 0, [1.0, 2.0, 3.0, 4.0]), TypeError, "Argument 'value' has incorrect type (expected tuple, got list)"),
    ((NoId(), 0, (1.0, 2.0, 3.0, 4.0)), AttributeError, "'NoId' object has no attribute 'id'"),
])
def test_vector_tuple_argument_order(name, n, code, args, exc, msg):
    with pytest.raises(exc) as ei:
        getattr(qr, name)(*args)
    assert str(ei.value) == msg
    assert rlrec.calls() == []


class LoggedVector(QbVector2):
    log = []

    @property
    def x(self):
        LoggedVector.log.append("x")
        return 1.25

    @property
    def y(self):
        LoggedVector.log.append("y")
        return FloatOnly(-3.5)


def test_vec2_qbvec_sends_attributes_without_offset():
    qr.set_shader_value_vec2_qbvec(SH, 4, QbVector2(10, 20))
    assert sent_value()[1:] == (floats_bytes(10.0, 20.0), 1)


def test_vec2_qbvec_reads_attributes_of_subclasses_in_order():
    LoggedVector.log = []
    qr.set_shader_value_vec2_qbvec(SH, 4, LoggedVector(0, 0))
    assert LoggedVector.log == ["x", "y"]
    assert floats(sent_value()[1]) == (1.25, -3.5)


class BadY(QbVector2):
    @property
    def y(self):
        return "no"


class MissingX(QbVector2):
    @property
    def x(self):
        raise AttributeError("x is gone")


@pytest.mark.parametrize("value, exc, msg", [
    (None, AttributeError, "'NoneType' object has no attribute 'x'"),
    (BadY(1, 2), TypeError, "must be real number, not str"),
    (MissingX(1, 2), AttributeError, "x is gone"),
])
def test_vec2_qbvec_failures(value, exc, msg):
    with pytest.raises(exc) as ei:
        qr.set_shader_value_vec2_qbvec(SH, 0, value)
    assert str(ei.value) == msg
    assert tb_names(ei) == [M + "set_shader_value_vec2_qbvec", M + "set_fval_from_qbvector2"]
    assert rlrec.calls() == []


def test_vec2_qbvec_argument_order():
    with pytest.raises(TypeError, match="an integer is required"):
        qr.set_shader_value_vec2_qbvec(NoId(), "x", (1, 2))
    with pytest.raises(TypeError) as ei:
        qr.set_shader_value_vec2_qbvec(NoId(), 0, (1, 2))
    assert str(ei.value) == f"Argument 'value' has incorrect type (expected {QBVECTOR2}, got tuple)"
    with pytest.raises(AttributeError, match="'NoId' object has no attribute 'id'"):
        qr.set_shader_value_vec2_qbvec(NoId(), 0, QbVector2(1, 2))
    assert rlrec.calls() == []


def floats_bytes(*values):
    import struct
    return struct.pack(f"<{len(values)}f", *values)


@pytest.mark.parametrize("value, sent", [
    (1, 1.0), (0.1, f32(0.1)), (1e40, math.inf), (-1e40, -math.inf), (FloatOnly(2.5), 2.5), (IndexOnly(7), 7.0),
    (True, 1.0),
])
def test_set_shader_value_float(value, sent):
    qr.set_shader_value_float(SH, 9, value)
    loc, data, code = sent_value()
    assert (loc, floats(data), code) == (9, (sent,), 0)


def test_set_shader_value_float_nan():
    qr.set_shader_value_float(SH, 9, math.nan)
    assert math.isnan(floats(sent_value()[1])[0])


@pytest.mark.parametrize("args, exc, msg", [
    ((NoId(), "x", "y"), TypeError, "an integer is required"),
    ((NoId(), 0, "y"), TypeError, "must be real number, not str"),
    ((NoId(), 0, 2**1024), OverflowError, "int too large to convert to float"),
    ((NoId(), 0, 1.0), AttributeError, "'NoId' object has no attribute 'id'"),
])
def test_set_shader_value_float_argument_order(args, exc, msg):
    with pytest.raises(exc) as ei:
        qr.set_shader_value_float(*args)
    assert str(ei.value) == msg
    assert rlrec.calls() == []


# ---- raylib slots still empty ----------------------------------------------------

SLOT_CALLS = [
    ("BeginShaderMode", "begin_shader_mode", lambda: qr.begin_shader_mode(SH)),
    ("EndShaderMode", "end_shader_mode", lambda: qr.end_shader_mode()),
    ("GetShaderLocation", "get_shader_location", lambda: qr.get_shader_location(SH, "a")),
    ("SetShaderValue", "set_shader_value", lambda: qr.set_shader_value(SH, 0, (Probe(),), 3)),
    ("SetShaderValue", "set_shader_value_vec2_tuple", lambda: qr.set_shader_value_vec2_tuple(SH, 0, (Probe(), Probe()))),
    ("SetShaderValue", "set_shader_value_vec4_tuple", lambda: qr.set_shader_value_vec4_tuple(SH, 0, (1, 2, 3, 4))),
    ("SetShaderValue", "set_shader_value_vec2_qbvec", lambda: qr.set_shader_value_vec2_qbvec(SH, 0, QbVector2(1, 2))),
    ("SetShaderValue", "set_shader_value_float", lambda: qr.set_shader_value_float(SH, 0, 1.0)),
]


@pytest.mark.parametrize("slot, name, call", SLOT_CALLS, ids=[c[1] for c in SLOT_CALLS])
def test_null_slot_refused(slot, name, call):
    refused_for_null_slot(slot, call)
    assert not Probe.touched


@pytest.mark.parametrize("slot, name, call", SLOT_CALLS, ids=[c[1] for c in SLOT_CALLS])
def test_exception_left_by_raylib_is_the_calls_failure(slot, name, call):
    # PyErr_NoMemory in the slot: a "raylib" that leaves an exception pending.
    qr.init_raylib_pointers({slot: NO_MEMORY})
    with pytest.raises(MemoryError) as ei:
        call()
    assert tb_names(ei) == [M + name]


# ---- end_shader_mode as a native entry ---------------------------------------------

def native_end_shader_mode():
    capsule = qr.__pyx_capi__["end_shader_mode"]
    address = capsule_pointer(capsule, b"void (int __pyx_skip_dispatch)")
    return ctypes.PYFUNCTYPE(None, ctypes.c_int)(address)


@pytest.mark.parametrize("flag", [0, 1])
def test_native_end_shader_mode(flag):
    native_end_shader_mode()(flag)
    assert rlrec.calls() == [Call("EndShaderMode", ())]


def test_native_end_shader_mode_null_slot_leaves_the_error():
    qr.init_raylib_pointers({"EndShaderMode": 0})
    with pytest.raises(RuntimeError, match="raylib function EndShaderMode has no address"):
        native_end_shader_mode()(0)
    assert rlrec.calls() == []
