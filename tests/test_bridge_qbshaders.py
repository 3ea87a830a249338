"""The shader family on QbShader objects: Python functions, native entries, uniform arrays."""
import ctypes
import math
import struct
import sys

import pytest
import rlrec
from rlrec import Call, CVector4, Shader, f32, floats, ints

import quba_ui.fast.raylib.quba_raylib as qr
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

from bridge_support import NO_MEMORY, Probe, only_call, raylib, refused_for_null_slot, tb_names  # noqa: F401  (raylib: autouse)
from support import FloatOnly, IndexOnly, IntOnly, capsule_pointer

M = "quba_ui.fast.raylib.quba_raylib."
QBSHADER = "quba_ui.fast.qbshader.qbshader.QbShader"
QBVECTOR2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"

SH = QbShader(4, 0x2000)
REC = Shader(4, 0x2000)


class PlainShader:
    id = 4
    locs = 0x2000


def sent_value():
    call = only_call()
    assert call.name == "SetShaderValue"
    shader, loc, data, code = call.args
    assert shader == REC
    return loc, data, code


def sent_array():
    call = only_call()
    assert call.name == "SetShaderValueV"
    shader, loc, data, code, count = call.args
    assert shader == REC
    return loc, data, code, count


def packed(*values):
    return struct.pack(f"<{len(values)}f", *values)


# ---- the shader record is the object's own fields ------------------------------------

class PropertyShader(QbShader):
    @property
    def id(self):
        return 999


# Each Python function with arguments that succeed.
GOOD_CALLS = {
    "get_qbshader_location": lambda sh: qr.get_qbshader_location(sh, "u"),
    "set_qbshader_value": lambda sh: qr.set_qbshader_value(sh, 1, (1.0,), 0),
    "set_qbshader_value_vec2_qbvec": lambda sh: qr.set_qbshader_value_vec2_qbvec(sh, 1, QbVector2(1, 2)),
    "set_qbshader_value_vec2_tuple": lambda sh: qr.set_qbshader_value_vec2_tuple(sh, 1, (1, 2)),
    "set_qbshader_value_vec4_tuple": lambda sh: qr.set_qbshader_value_vec4_tuple(sh, 1, (1, 2, 3, 4)),
    "set_qbshader_value_vec4_v": lambda sh: qr.set_qbshader_value_vec4_v(sh, 1, [dict(x=1, y=2, z=3, w=4)]),
    "set_qbshader_value_float_v": lambda sh: qr.set_qbshader_value_float_v(sh, 1, [1.0]),
    "set_qbshader_value_float": lambda sh: qr.set_qbshader_value_float(sh, 1, 1.0),
    "set_qbshader_value_int": lambda sh: qr.set_qbshader_value_int(sh, 1, 1),
}


@pytest.mark.parametrize("name", GOOD_CALLS)
@pytest.mark.parametrize("shader, record", [
    (SH, REC),
    (PropertyShader(4294967295, 2**64 - 1), Shader(4294967295, 2**64 - 1)),
    (QbShader(0), Shader(0, 0)),
])
def test_record_copied_from_fields(name, shader, record):
    GOOD_CALLS[name](shader)
    assert only_call().args[0] == record


# shader None is refused before any other argument is looked at.
NONE_SHADER_CALLS = {
    "get_qbshader_location": lambda: qr.get_qbshader_location(None, b"u"),
    "set_qbshader_value": lambda: qr.set_qbshader_value(None, "x", [1], "y"),
    "set_qbshader_value_vec2_qbvec": lambda: qr.set_qbshader_value_vec2_qbvec(None, "x", (1, 2)),
    "set_qbshader_value_vec2_tuple": lambda: qr.set_qbshader_value_vec2_tuple(None, "x", [1, 2]),
    "set_qbshader_value_vec4_tuple": lambda: qr.set_qbshader_value_vec4_tuple(None, "x", [1, 2]),
    "set_qbshader_value_vec4_v": lambda: qr.set_qbshader_value_vec4_v(None, "x", iter_probe()),
    "set_qbshader_value_float_v": lambda: qr.set_qbshader_value_float_v(None, "x", iter_probe()),
    "set_qbshader_value_float": lambda: qr.set_qbshader_value_float(None, "x", "y"),
    "set_qbshader_value_int": lambda: qr.set_qbshader_value_int(None, "x", "y"),
}


def iter_probe():
    Probe.touched = True
    yield 1.0


@pytest.mark.parametrize("name", NONE_SHADER_CALLS)
def test_shader_none_refused_first(name):
    Probe.touched = False
    with pytest.raises(TypeError) as ei:
        NONE_SHADER_CALLS[name]()
    assert str(ei.value) == "Argument 'shader' must not be None"
    assert tb_names(ei) == [M + name]
    assert rlrec.calls() == []
    assert not Probe.touched


WRONG_SHADER = f"Argument 'shader' has incorrect type (expected {QBSHADER}, got PlainShader)"


# Natively typed parameters first, in declared order; then the shader's type; then
# the object-typed value.
@pytest.mark.parametrize("call, exc, msg", [
    (lambda: qr.set_qbshader_value(PlainShader(), "x", [1], "y"), TypeError, "an integer is required"),
    (lambda: qr.set_qbshader_value(PlainShader(), 0, [1], 2**31), OverflowError, "value too large to convert to int"),
    (lambda: qr.set_qbshader_value(PlainShader(), 0, [1], 0), TypeError, WRONG_SHADER),
    (lambda: qr.set_qbshader_value(SH, 0, [1], 0), TypeError,
     "Argument 'value' has incorrect type (expected tuple, got list)"),
    (lambda: qr.set_qbshader_value_vec2_tuple(PlainShader(), 1.5e10, [1]), OverflowError,
     "value too large to convert to int"),
    (lambda: qr.set_qbshader_value_vec2_tuple(PlainShader(), 0, [1]), TypeError, WRONG_SHADER),
    (lambda: qr.set_qbshader_value_vec4_tuple(SH, 0, type("T", (tuple,), {})((1, 2, 3, 4))), TypeError,
     "Argument 'value' has incorrect type (expected tuple, got T)"),
    (lambda: qr.set_qbshader_value_vec2_qbvec(PlainShader(), "x", (1, 2)), TypeError, "an integer is required"),
    (lambda: qr.set_qbshader_value_vec2_qbvec(PlainShader(), 0, (1, 2)), TypeError, WRONG_SHADER),
    (lambda: qr.set_qbshader_value_vec2_qbvec(SH, 0, (1, 2)), TypeError,
     f"Argument 'value' has incorrect type (expected {QBVECTOR2}, got tuple)"),
    (lambda: qr.set_qbshader_value_float(PlainShader(), 0, "y"), TypeError, "must be real number, not str"),
    (lambda: qr.set_qbshader_value_float(PlainShader(), 0, 1.0), TypeError, WRONG_SHADER),
    (lambda: qr.set_qbshader_value_int(PlainShader(), 0, "y"), TypeError, "an integer is required"),
    (lambda: qr.set_qbshader_value_int(PlainShader(), 0, 1), TypeError, WRONG_SHADER),
    (lambda: qr.get_qbshader_location(PlainShader(), b"u"), TypeError, WRONG_SHADER),
    (lambda: qr.get_qbshader_location(SH, b"u"), TypeError,
     "Argument 'name' has incorrect type (expected str, got bytes)"),
    (lambda: qr.set_qbshader_value_vec4_v(PlainShader(), 0, [5]), TypeError, "Expected a mapping, got int"),
    (lambda: qr.set_qbshader_value_vec4_v(PlainShader(), 0, [dict(x=1, y=2, z=3, w=4)]), TypeError, WRONG_SHADER),
    (lambda: qr.set_qbshader_value_float_v(PlainShader(), "x", ["a"]), TypeError, "an integer is required"),
    (lambda: qr.set_qbshader_value_float_v(PlainShader(), 0, ["a"]), TypeError, "must be real number, not str"),
])
def test_argument_order(call, exc, msg):
    with pytest.raises(exc) as ei:
        call()
    assert str(ei.value) == msg
    assert rlrec.calls() == []


def test_subclass_shader_accepted():
    class Sub(QbShader):
        pass

    qr.set_qbshader_value_int(Sub(8, 16), 0, 3)
    assert sent_value_any()[0] == Shader(8, 16)


def sent_value_any():
    return only_call().args


def test_array_built_completely_before_shader_checked():
    consumed = []

    def values():
        for i in range(3):
            consumed.append(i)
            yield float(i)

    with pytest.raises(TypeError, match="Argument 'shader' has incorrect type"):
        qr.set_qbshader_value_float_v(PlainShader(), 0, values())
    assert consumed == [0, 1, 2]


def test_keywords_accepted():
    qr.set_qbshader_value_float_v(values=[1.0], loc_index=3, shader=SH)
    assert sent_array() == (3, packed(1.0), 0, 1)


# ---- get_qbshader_location ---------------------------------------------------------

@pytest.mark.parametrize("answer", [3, -1, 0])
def test_location(answer):
    rlrec.set_location_for("u_colour", answer)
    assert qr.get_qbshader_location(SH, "u_colour") == answer
    assert rlrec.calls() == [Call("GetShaderLocation", (REC, "u_colour"))]


@pytest.mark.parametrize("name, exc, msg", [
    (None, AttributeError, "'NoneType' object has no attribute 'encode'"),
    ("\udc80", UnicodeEncodeError, None),
])
def test_location_name_failures(name, exc, msg):
    with pytest.raises(exc) as ei:
        qr.get_qbshader_location(SH, name)
    if msg:
        assert str(ei.value) == msg
    assert tb_names(ei) == [M + "get_qbshader_location"] * 2
    assert rlrec.calls() == []


# ---- set_qbshader_value ------------------------------------------------------------

@pytest.mark.parametrize("code, value, as_floats, expected", [
    (3, (1.5, 2), True, (1.5, 2.0, 0.0, 0.0)),
    (3, (), True, (0.0,) * 4),
    (2, (FloatOnly(0.1), IndexOnly(2), True), True, (f32(0.1), 2.0, 1.0)),
    (3, (1, 2, 3, 4, Probe()), True, (1.0, 2.0, 3.0, 4.0)),
    (-1, (2**32 + 5,), False, (5, 0, 0, 0)),
    (4, (IndexOnly(-7),), False, (-7,)),
    (7, (1, 2, 3, 4, "x"), False, (1, 2, 3, 4)),
])
def test_set_qbshader_value(code, value, as_floats, expected):
    qr.set_qbshader_value(SH, 6, value, code)
    loc, data, sent_code = sent_value()
    assert (loc, sent_code) == (6, code)
    assert (floats(data) if as_floats else ints(data)) == expected
    assert not Probe.touched


@pytest.mark.parametrize("code, value, msg, as_floats, expected", [
    (8, (1, 2.5, Probe()), "'float' object cannot be interpreted as an integer", False, (1, -1, 0, 0)),
    (3, ("a", Probe()), "must be real number, not str", True, (-1.0, 0.0, 0.0, 0.0)),
    (3, ("a", None, 1.5), "must be real number, not str", True, (-1.0, -1.0, 1.5, 0.0)),
])
def test_set_qbshader_value_item_failure(code, value, msg, as_floats, expected):
    with pytest.raises(TypeError) as ei:
        qr.set_qbshader_value(SH, 6, value, code)
    assert str(ei.value) == msg
    assert tb_names(ei) == [M + "set_qbshader_value"] * 2
    data = sent_value()[1]
    assert (floats(data) if as_floats else ints(data)) == expected
    assert Probe.touched == any(isinstance(v, Probe) for v in value)  # converted after the failure


def test_set_qbshader_value_none_refused():
    with pytest.raises(TypeError, match="'NoneType' object is not subscriptable"):
        qr.set_qbshader_value(SH, 0, None, 3)
    assert rlrec.calls() == []


# ---- the fixed-shape setters ------------------------------------------------------

@pytest.mark.parametrize("name, n, code", [
    ("set_qbshader_value_vec2_tuple", 2, 1),
    ("set_qbshader_value_vec4_tuple", 4, 3),
])
def test_vector_tuples(name, n, code):
    fn = getattr(qr, name)
    fn(SH, 2, (1, FloatOnly(2.5), IndexOnly(3), 0.1, "extra")[:n] + ("extra",))
    assert sent_value() == (2, packed(*(1.0, 2.5, 3.0, f32(0.1))[:n]), code)
    rlrec.reset()
    with pytest.raises(TypeError, match="must be real number, not str"):
        fn(SH, 2, ("a",) + (Probe(),) * (n - 1))
    assert Probe.touched  # the items after the failing one are converted too
    Probe.touched = False
    with pytest.raises(TypeError) as ei:
        fn(SH, 2, (Probe(),) * (n - 1))
    assert str(ei.value) == f"tuple of at least {n} items expected, got {n - 1}"
    assert tb_names(ei) == [M + name] * 2
    with pytest.raises(TypeError, match="'NoneType' object is not subscriptable"):
        fn(SH, 2, None)
    assert rlrec.calls() == []
    assert not Probe.touched


def test_vec2_qbvec():
    class Sub(QbVector2):
        @property
        def y(self):
            return FloatOnly(-0.5)

    qr.set_qbshader_value_vec2_qbvec(SH, 5, QbVector2(10, 20))
    assert sent_value() == (5, packed(10.0, 20.0), 1)
    rlrec.reset()
    qr.set_qbshader_value_vec2_qbvec(SH, 5, Sub(3, 4))
    assert sent_value() == (5, packed(3.0, -0.5), 1)


def test_vec2_qbvec_none():
    with pytest.raises(AttributeError) as ei:
        qr.set_qbshader_value_vec2_qbvec(SH, 5, None)
    assert str(ei.value) == "'NoneType' object has no attribute 'x'"
    assert tb_names(ei) == [M + "set_qbshader_value_vec2_qbvec"] * 2 + [M + "set_fval_from_qbvector2"]
    assert rlrec.calls() == []


@pytest.mark.parametrize("value, sent", [
    (2.5, 2.5), (1, 1.0), (0.1, f32(0.1)), (1e40, math.inf), (FloatOnly(-3.0), -3.0), (IndexOnly(4), 4.0),
])
def test_float(value, sent):
    qr.set_qbshader_value_float(SH, 1, value)
    loc, data, code = sent_value()
    assert (loc, floats(data), code) == (1, (sent,), 0)


@pytest.mark.parametrize("value, sent", [
    (5, 5), (-5, -5), (2.9, 2), (-2.9, -2), (True, 1), (IntOnly(12), 12), (2**31 - 1, 2**31 - 1), (-2**31, -2**31),
])
def test_int(value, sent):
    qr.set_qbshader_value_int(SH, 1, value)
    loc, data, code = sent_value()
    assert (loc, ints(data), code) == (1, (sent,), 4)


@pytest.mark.parametrize("value, exc, msg", [
    (2147483648, OverflowError, "value too large to convert to int"),
    (-2147483649, OverflowError, "value too large to convert to int"),
    ("1", TypeError, "an integer is required"),
    (IndexOnly(1), TypeError, "an integer is required"),
    (IntOnly(1.5), TypeError, "__int__ returned non-int (type float)"),
])
def test_int_failures(value, exc, msg):
    with pytest.raises(exc) as ei:
        qr.set_qbshader_value_int(SH, 1, value)
    assert str(ei.value) == msg
    assert tb_names(ei) == [M + "set_qbshader_value_int"]
    assert rlrec.calls() == []


# ---- uniform arrays ----------------------------------------------------------------

def vec(x, y, z, w):
    return {"x": x, "y": y, "z": z, "w": w}


class Missing(dict):
    def __missing__(self, key):
        return 9


class LoggedMapping:
    def __init__(self, values, log):
        self.values, self.log = values, log

    def __getitem__(self, key):
        self.log.append(key)
        return self.values[key]


class MyKeyError(KeyError):
    pass


class RaisingMapping:
    def __init__(self, exc):
        self.exc = exc

    def __getitem__(self, key):
        raise self.exc


def gen(items):
    yield from items


class Iterator:
    """An iterator whose __next__ raises StopIteration itself, with a wrong length hint."""

    def __init__(self, items):
        self.items = list(items)

    def __iter__(self):
        return self

    def __next__(self):
        if not self.items:
            raise StopIteration
        return self.items.pop(0)

    def __length_hint__(self):
        return 1


@pytest.mark.parametrize("values, expected", [
    ([vec(1, 2, 3, 4)], [(1.0, 2.0, 3.0, 4.0)]),
    ((vec(1, 2, 3, 4), vec(0.1, -1, 1e40, True)), [(1.0, 2.0, 3.0, 4.0), (f32(0.1), -1.0, math.inf, 1.0)]),
    (gen([vec(5, 6, 7, 8)] * 3), [(5.0, 6.0, 7.0, 8.0)] * 3),
    (Iterator([vec(1, 1, 1, 1), vec(2, 2, 2, 2)]), [(1.0,) * 4, (2.0,) * 4]),
    ([Missing(x=1, w=2)], [(1.0, 9.0, 9.0, 2.0)]),
    ([vec(FloatOnly(0.5), IndexOnly(2), 3, 4)], [(0.5, 2.0, 3.0, 4.0)]),
    ([LoggedMapping(vec(1, 2, 3, 4), [])], [(1.0, 2.0, 3.0, 4.0)]),
    ({0: vec(1, 2, 3, 4)}.values(), [(1.0, 2.0, 3.0, 4.0)]),
])
def test_vec4_v_sent_in_one_call(values, expected):
    assert qr.set_qbshader_value_vec4_v(SH, 7, values) is None
    loc, data, code, count = sent_array()
    assert (loc, code, count) == (7, 3, len(expected))
    assert data == b"".join(packed(*v) for v in expected)


@pytest.mark.parametrize("values, expected", [
    ((1, 2.5, True), (1.0, 2.5, 1.0)),
    ([0.1, FloatOnly(-2.0), IndexOnly(3), 1e40], (f32(0.1), -2.0, 3.0, math.inf)),
    (list(range(100)), tuple(float(i) for i in range(100))),
    (gen([1.0, 2.0]), (1.0, 2.0)),
    (Iterator([4.0]), (4.0,)),
    (range(3), (0.0, 1.0, 2.0)),
])
def test_float_v_sent_in_one_call(values, expected):
    qr.set_qbshader_value_float_v(SH, 2, values)
    loc, data, code, count = sent_array()
    assert (loc, code, count) == (2, 0, len(expected))
    assert floats(data) == expected


@pytest.mark.parametrize("name", ["set_qbshader_value_vec4_v", "set_qbshader_value_float_v"])
@pytest.mark.parametrize("values", [[], (), gen([]), Iterator([]), {}])
def test_empty_array_sends_nothing(name, values):
    assert getattr(qr, name)(SH, 0, values) is None
    assert rlrec.calls() == []


@pytest.mark.parametrize("name", ["set_qbshader_value_vec4_v", "set_qbshader_value_float_v"])
@pytest.mark.parametrize("values, msg", [
    (None, "'NoneType' object is not iterable"),
    (5, "'int' object is not iterable"),
])
def test_not_iterable(name, values, msg):
    with pytest.raises(TypeError) as ei:
        getattr(qr, name)(SH, 0, values)
    assert str(ei.value) == msg
    assert tb_names(ei) == [M + name]


@pytest.mark.parametrize("element, exc, msg", [
    (5, TypeError, "Expected a mapping, got int"),
    (None, TypeError, "Expected a mapping, got NoneType"),
    ((1, 2, 3, 4), TypeError, "tuple indices must be integers or slices, not str"),
    ([1, 2, 3, 4], TypeError, "list indices must be integers or slices, not str"),
    ("xyzw", TypeError, "string indices must be integers, not 'str'"),
    (vec("a", 2, 3, 4), TypeError, "must be real number, not str"),
    (vec(1, 2, 3, 2**1024), OverflowError, "int too large to convert to float"),
    (RaisingMapping(IndexError("not a key error")), IndexError, "not a key error"),
])
def test_vec4_v_element_failures(element, exc, msg):
    with pytest.raises(exc) as ei:
        qr.set_qbshader_value_vec4_v(SH, 0, [vec(1, 2, 3, 4), element])
    assert str(ei.value) == msg
    assert ei.value.__context__ is None
    assert rlrec.calls() == []


@pytest.mark.parametrize("element, key, context", [
    (dict(x=0, y=0, z=0), "w", KeyError("w")),
    (dict(y=0, z=0, w=0), "x", KeyError("x")),
    (type("D", (dict,), {})(x=1, y=2, w=4), "z", KeyError("z")),
    (RaisingMapping(MyKeyError("own")), "x", MyKeyError("own")),
])
def test_vec4_v_missing_key_becomes_value_error(element, key, context):
    with pytest.raises(ValueError) as ei:
        qr.set_qbshader_value_vec4_v(SH, 0, [element])
    assert str(ei.value) == f"No value specified for struct attribute '{key}'"
    ctx = ei.value.__context__
    assert type(ctx) is type(context) and ctx.args == context.args
    assert ei.value.__cause__ is None and not ei.value.__suppress_context__
    assert rlrec.calls() == []


def test_vec4_v_keys_looked_up_in_order():
    log = []
    with pytest.raises(ValueError, match="'z'"):
        qr.set_qbshader_value_vec4_v(SH, 0, [LoggedMapping({"x": 1, "y": 2, "w": 4}, log)])
    assert log == ["x", "y", "z"]


def test_first_failing_element_ends_the_walk():
    def values():
        yield 1.0
        yield "bad"
        Probe.touched = True
        yield 2.0

    with pytest.raises(TypeError, match="must be real number, not str"):
        qr.set_qbshader_value_float_v(SH, 0, values())
    assert not Probe.touched
    assert rlrec.calls() == []


def test_iterator_error_propagates():
    def values():
        yield 1.0
        raise LookupError("from the generator")

    with pytest.raises(LookupError, match="from the generator"):
        qr.set_qbshader_value_float_v(SH, 0, values())
    assert rlrec.calls() == []


class Mutating:
    """An element whose conversion changes the list it sits in."""

    def __init__(self, target, action):
        self.target, self.action = target, action

    def __float__(self):
        self.action(self.target)
        self.target = None
        return 1.0


@pytest.mark.parametrize("action, expected", [
    (lambda lst: lst.clear(), (1.0,)),
    (lambda lst: lst.append(4.0), (1.0, 2.0, 3.0, 4.0)),
    (lambda lst: lst.pop(), (1.0, 2.0)),
])
def test_list_length_reread_at_every_step(action, expected):
    values = [None, 2.0, 3.0]
    values[0] = Mutating(values, action)
    qr.set_qbshader_value_float_v(SH, 0, values)
    assert floats(sent_array()[1]) == expected


class Hint:
    def __init__(self, hint):
        self.hint = hint

    def __iter__(self):
        return iter([])

    def __length_hint__(self):
        return self.hint


class BadLen:
    def __iter__(self):
        return iter([1.0])

    def __len__(self):
        raise ArithmeticError("no length")


@pytest.mark.parametrize("name, values, exc, msg", [
    ("set_qbshader_value_vec4_v", Hint(sys.maxsize), RuntimeError, "vector::reserve"),
    ("set_qbshader_value_float_v", Hint(sys.maxsize), RuntimeError, "vector::reserve"),
    pytest.param("set_qbshader_value_vec4_v", Hint(2**58), MemoryError, ""),
    pytest.param("set_qbshader_value_float_v", Hint(2**60), MemoryError, ""),
    ("set_qbshader_value_float_v", BadLen(), ArithmeticError, "no length"),
])
def test_length_hint_failures(name, values, exc, msg):
    with pytest.raises(exc) as ei:
        getattr(qr, name)(SH, 0, values)
    assert str(ei.value) == msg
    assert tb_names(ei) == [M + name]
    assert rlrec.calls() == []


def test_length_hint_is_only_a_hint():
    qr.set_qbshader_value_float_v(SH, 0, Iterator([1.0, 2.0, 3.0]))  # hints 1
    assert sent_array()[3] == 3


# ---- raylib slots still empty ------------------------------------------------------

# each Python-visible function and the raylib slot it calls
SLOT_OF = [
    ("GetShaderLocation", "get_qbshader_location"),
    ("SetShaderValue", "set_qbshader_value"),
    ("SetShaderValue", "set_qbshader_value_vec2_qbvec"),
    ("SetShaderValue", "set_qbshader_value_vec2_tuple"),
    ("SetShaderValue", "set_qbshader_value_vec4_tuple"),
    ("SetShaderValue", "set_qbshader_value_float"),
    ("SetShaderValue", "set_qbshader_value_int"),
    ("SetShaderValueV", "set_qbshader_value_vec4_v"),
    ("SetShaderValueV", "set_qbshader_value_float_v"),
]


@pytest.mark.parametrize("slot, name", SLOT_OF)
def test_null_slot_refused(slot, name):
    ei = refused_for_null_slot(slot, lambda: GOOD_CALLS[name](SH))
    assert tb_names(ei) == [M + name] * 2


@pytest.mark.parametrize("slot, name", SLOT_OF)
def test_exception_left_by_raylib_is_the_calls_failure(slot, name):
    # PyErr_NoMemory in the slot: a "raylib" that leaves an exception pending.
    qr.init_raylib_pointers({slot: NO_MEMORY})
    with pytest.raises(MemoryError) as ei:
        GOOD_CALLS[name](SH)
    # the location query is a native entry of its own: it fails with its entry too
    assert tb_names(ei) == [M + name] * (2 if name == "get_qbshader_location" else 1)


@pytest.mark.parametrize("name", ["set_qbshader_value_vec4_v", "set_qbshader_value_float_v"])
def test_empty_array_needs_no_slot(name):
    qr.init_raylib_pointers({"SetShaderValueV": 0})
    assert getattr(qr, name)(SH, 0, []) is None


# ---- the native entries, bound as a sibling module binds them ---------------------------

SHADER_T = "struct __pyx_obj_7quba_ui_4fast_8qbshader_8qbshader_QbShader *"
VEC2_T = "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *"
SKIP = "int __pyx_skip_dispatch"
SIGNATURES = {
    "begin_qbshader_mode": f"PyObject *({SHADER_T})",
    "get_qbshader_location": f"int ({SHADER_T}, PyObject *, {SKIP})",
    "set_qbshader_value_vec2_tuple": f"void ({SHADER_T}, int, PyObject *, {SKIP})",
    "set_qbshader_value_vec4_tuple": f"void ({SHADER_T}, int, PyObject *, {SKIP})",
    "set_qbshader_value": f"void ({SHADER_T}, int, PyObject *, int, {SKIP})",
    "set_qbshader_value_float": f"void ({SHADER_T}, int, float, {SKIP})",
    "set_qbshader_value_int": f"void ({SHADER_T}, int, int, {SKIP})",
    "set_qbshader_value_vec4_v":
        f"void ({SHADER_T}, int, std::vector<__pyx_t_7quba_ui_4fast_6raylib_11quba_raylib_Vector4> , {SKIP})",
    "set_qbshader_value_float_v": f"void ({SHADER_T}, int, std::vector<float> , {SKIP})",
    "set_qbshader_value_vec2_qbvec": f"void ({SHADER_T}, int, {VEC2_T}, {SKIP})",
}


class StdVector(ctypes.Structure):
    """libstdc++'s std::vector: begin, end, end of storage."""
    _fields_ = [("begin", ctypes.c_void_p), ("end", ctypes.c_void_p), ("end_of_storage", ctypes.c_void_p)]


O, I, F = ctypes.py_object, ctypes.c_int, ctypes.c_float
PROTOTYPES = {
    "begin_qbshader_mode": (O, O),
    "get_qbshader_location": (I, O, O, I),
    "set_qbshader_value_vec2_tuple": (None, O, I, O, I),
    "set_qbshader_value_vec4_tuple": (None, O, I, O, I),
    "set_qbshader_value": (None, O, I, O, I, I),
    "set_qbshader_value_float": (None, O, I, F, I),
    "set_qbshader_value_int": (None, O, I, I, I),
    # a class passed by value travels as the address of the caller's object
    "set_qbshader_value_vec4_v": (None, O, I, ctypes.POINTER(StdVector), I),
    "set_qbshader_value_float_v": (None, O, I, ctypes.POINTER(StdVector), I),
    "set_qbshader_value_vec2_qbvec": (None, O, I, O, I),
}


def native(name):
    address = capsule_pointer(qr.__pyx_capi__[name], SIGNATURES[name].encode())
    restype, *argtypes = PROTOTYPES[name]
    return ctypes.PYFUNCTYPE(restype, *argtypes)(address)


def std_vector(ctype, items):
    arr = (ctype * len(items))(*items)
    begin = ctypes.addressof(arr) if items else None
    end = begin + ctypes.sizeof(arr) if items else None
    v = StdVector(begin, end, end)
    v.keep = arr
    return v


def test_native_begin_qbshader_mode_returns_none():
    assert native("begin_qbshader_mode")(SH) is None
    assert rlrec.calls() == [Call("BeginShaderMode", (REC,))]


def test_native_begin_qbshader_mode_null_slot():
    qr.init_raylib_pointers({"BeginShaderMode": 0})
    with pytest.raises(RuntimeError, match="raylib function BeginShaderMode has no address"):
        native("begin_qbshader_mode")(SH)
    assert rlrec.calls() == []


def test_native_entries_fail_with_what_raylib_left_pending():
    qr.init_raylib_pointers({"BeginShaderMode": NO_MEMORY, "GetShaderLocation": NO_MEMORY})
    with pytest.raises(MemoryError) as ei:
        native("begin_qbshader_mode")(SH)
    assert tb_names(ei) == [M + "begin_qbshader_mode"]
    rlrec.set_location_for("u", 12)
    with pytest.raises(MemoryError):  # the error is the failure, whatever raylib answered
        native("get_qbshader_location")(SH, "u", 1)


@pytest.mark.parametrize("flag", [0, 1])
def test_native_get_location(flag):
    rlrec.set_location_for("u", 12)
    assert native("get_qbshader_location")(SH, "u", flag) == 12
    assert native("get_qbshader_location")(SH, "v", flag) == -1  # raylib's own -1, no error
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'encode'"):
        native("get_qbshader_location")(SH, None, flag)
    assert rlrec.calls() == [Call("GetShaderLocation", (REC, "u")), Call("GetShaderLocation", (REC, "v"))]


@pytest.mark.parametrize("name, args, sent", [
    ("set_qbshader_value", (3, (1, 2), 5, 0), (3, struct.pack("<2i", 1, 2), 5)),
    ("set_qbshader_value", (3, (0.5,), 0, 1), (3, packed(0.5), 0)),
    ("set_qbshader_value_vec2_tuple", (-1, (1, 2, 3), 0), (-1, packed(1, 2), 1)),
    ("set_qbshader_value_vec4_tuple", (2, (1, 2, 3, 4), 0), (2, packed(1, 2, 3, 4), 3)),
    ("set_qbshader_value_vec2_qbvec", (2, QbVector2(0.25, 8), 0), (2, packed(0.25, 8), 1)),
    ("set_qbshader_value_float", (2, 0.75, 0), (2, packed(0.75), 0)),
    ("set_qbshader_value_int", (2, -9, 1), (2, struct.pack("<i", -9), 4)),
])
def test_native_setters(name, args, sent):
    assert native(name)(SH, *args) is None
    assert sent_value() == sent


@pytest.mark.parametrize("name, args, exc, called", [
    ("set_qbshader_value", (3, (1, "x"), 5, 0), TypeError, True),
    ("set_qbshader_value_vec2_tuple", (3, ("x", 1), 0), TypeError, False),
    ("set_qbshader_value_vec4_tuple", (3, (1, 2), 0), TypeError, False),
    ("set_qbshader_value_vec2_qbvec", (3, None, 0), AttributeError, False),
])
def test_native_setters_leave_the_error(name, args, exc, called):
    with pytest.raises(exc):
        native(name)(SH, *args)
    assert rlrec.names() == (["SetShaderValue"] if called else [])


# A sibling's C call is not type-checked: a value that is no tuple is refused
# before anything is read from it.
@pytest.mark.parametrize("name, args, got", [
    ("set_qbshader_value", (3, [1, 2], 5, 0), "list"),
    ("set_qbshader_value_vec2_tuple", (3, [1, 2], 0), "list"),
    ("set_qbshader_value_vec4_tuple", (3, QbVector2(1, 2), 0), "quba_ui.fast.qbvector2.qbvector2.QbVector2"),
])
def test_native_tuple_setters_refuse_other_objects(name, args, got):
    with pytest.raises(TypeError) as ei:
        native(name)(SH, *args)
    assert str(ei.value) == f"Expected tuple, got {got}"
    assert tb_names(ei) == [M + name]
    assert rlrec.calls() == []


def test_native_vec4_v_reads_the_callers_vector():
    items = [CVector4(1, 2, 3, 4), CVector4(-1, 0.5, 0, 9)]
    v = std_vector(CVector4, items)
    before = (v.begin, v.end, v.end_of_storage)
    native("set_qbshader_value_vec4_v")(SH, 8, ctypes.byref(v), 0)
    assert sent_array() == (8, packed(1, 2, 3, 4, -1, 0.5, 0, 9), 3, 2)
    assert (v.begin, v.end, v.end_of_storage) == before  # read, never taken over


def test_native_float_v_reads_the_callers_vector():
    v = std_vector(ctypes.c_float, [1.5, 2.5, 3.5])
    native("set_qbshader_value_float_v")(SH, 8, ctypes.byref(v), 1)
    assert sent_array() == (8, packed(1.5, 2.5, 3.5), 0, 3)


@pytest.mark.parametrize("name, ctype", [("set_qbshader_value_vec4_v", CVector4),
                                         ("set_qbshader_value_float_v", ctypes.c_float)])
def test_native_empty_vector_sends_nothing(name, ctype):
    native(name)(SH, 8, ctypes.byref(std_vector(ctype, [])), 0)
    assert rlrec.calls() == []


# ---- the array entries called from compiled C++ (qb_shader_consumer) ----------------------

@pytest.fixture(scope="module")
def consumer():
    import qb_shader_consumer
    return qb_shader_consumer


@pytest.mark.parametrize("flag", [0, 1])
def test_cpp_caller_vec4_v(consumer, flag):
    consumer.vec4_v(SH, 5, [(1, 2, 3, 4), (0.5, -0.5, 8, 16)], flag)
    assert sent_array() == (5, packed(1, 2, 3, 4, 0.5, -0.5, 8, 16), 3, 2)


def test_cpp_caller_float_v(consumer):
    consumer.float_v(SH, 6, [float(i) for i in range(100)], 0)
    assert sent_array() == (6, packed(*range(100)), 0, 100)


@pytest.mark.parametrize("call", [
    lambda c: c.vec4_v(SH, 5, [], 0),
    lambda c: c.float_v(SH, 5, [], 0),
])
def test_cpp_caller_empty_sends_nothing(consumer, call):
    call(consumer)
    assert rlrec.calls() == []


def test_cpp_caller_null_slot_left_pending(consumer):
    qr.init_raylib_pointers({"SetShaderValueV": 0})
    with pytest.raises(RuntimeError, match="raylib function SetShaderValueV has no address"):
        consumer.vec4_v(SH, 5, [(1, 2, 3, 4)], 0)
    with pytest.raises(RuntimeError, match="raylib function SetShaderValueV has no address"):
        consumer.float_v(SH, 5, [1.0], 0)


def test_cpp_caller_many_calls(consumer):
    for _ in range(200):
        consumer.float_v(SH, 0, [1.0] * 64, 0)
        consumer.vec4_v(SH, 0, [(1, 2, 3, 4)] * 16, 0)
    assert rlrec.count() == 400


def test_cpp_caller_begin_end_and_location(consumer):
    rlrec.set_location_for("u", 3)
    assert consumer.begin(SH) is None
    assert consumer.location(SH, "u", 0) == 3
    assert consumer.location(SH, "nope", 0) == -1
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'encode'"):
        consumer.location(SH, None, 0)
    consumer.end(0)
    assert rlrec.names() == ["BeginShaderMode", "GetShaderLocation", "GetShaderLocation", "EndShaderMode"]


# A C++ caller may hand None where the entries type a QbShader: refused as
# the Python functions refuse it, before any of its memory is read as a
# QbShader's, and nothing reaches raylib (an empty array included).
@pytest.mark.parametrize("call, entry", [
    (lambda c: c.begin(None), "begin_qbshader_mode"),
    (lambda c: c.float_v(None, 5, [1.0], 0), "set_qbshader_value_float_v"),
    (lambda c: c.vec4_v(None, 5, [], 0), "set_qbshader_value_vec4_v"),
    (lambda c: c.location(None, "u", 0), "get_qbshader_location"),
], ids=["begin", "float_v", "vec4_v-empty", "location"])
def test_cpp_caller_none_shader_refused(consumer, call, entry):
    with pytest.raises(TypeError) as ei:
        call(consumer)
    assert str(ei.value) == "Argument 'shader' must not be None"
    assert tb_names(ei)[0] == f"quba_ui.fast.raylib.quba_raylib.{entry}"
    assert rlrec.calls() == []
