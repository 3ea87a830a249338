"""Defaults as their makers declare them (qbrt/declaration.hpp), through the
generated Python functions of qb_defaults_probe: one parameter per maker, and
a twin of each function that declares the same kinds without defaults.

A fixed number, truth value or float is taken as its number only when the
argument is the default object itself, and a default made to be taken as it
is passes untested only when it is that very object: anything else in its
place, however alike (equal, a subclass, the other zero, a number protocol),
is converted and tested as the twin converts and tests it, on every road
(by position, the common call; by keyword, the parser; left out). A maker
on a kind it was not made for does not compile."""
import math
import os
import shutil
import struct
import subprocess
import sysconfig
import traceback

import pytest

import qb_defaults_probe as probe
from conftest import ROOT
from fuzz.pool import FloatSub, IntSub, StrSub, TupleSub
from support import FloatOnly, IndexOnly, IntOnly, Truth


class BadTruth:
    def __bool__(self):
        raise ZeroDivisionError("no truth")  # a fresh exception at each test, with its own traceback


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def outcome(call, with_traceback=True):
    """The call's result, or its exception (type, message and, when asked, the
    probe's traceback entries). NaN and the sign of zero compare by their text."""
    try:
        return "returned", repr(call())
    except Exception as e:  # noqa: BLE001 - every failure is compared
        entries = [f.name for f in traceback.extract_tb(e.__traceback__) if f.name.startswith("qb_defaults_probe.")]
        return ("raised", type(e), str(e)) + ((entries,) if with_traceback else ())


FUNCTIONS = {"numbers": (probe.numbers, probe.numbers_plain), "objects": (probe.objects, probe.objects_plain)}
PARAMS = {"numbers": ["i", "on", "off", "d", "f"], "objects": ["none", "pair", "label", "exact"]}
TAG = object()


def test_defaults_are_what_the_makers_say():
    i, on, off, d, f = probe.numbers.__defaults__
    assert (type(i), i, on, off) == (int, 0, True, False)
    assert type(d) is float and d == 0.0 and math.copysign(1.0, d) == -1.0
    assert type(f) is float and f == 0.1
    none, pair, label, exact = probe.objects.__defaults__
    assert (none, pair, label, exact) == (None, (1, 2), "read when made", (3, 4))
    assert (type(pair), type(label), type(exact)) == (tuple, str, tuple)
    assert probe.numbers_plain.__defaults__ is None and probe.objects_plain.__defaults__ is None


@pytest.mark.parametrize("name", FUNCTIONS)
def test_a_left_out_argument_is_its_default_passed(name):
    f, plain = FUNCTIONS[name]
    defaults = f.__defaults__
    want = plain(TAG, *defaults)
    if name == "numbers":
        # the fixed numbers as the kinds convert them: Float32 narrows
        assert repr(want) == repr((TAG, 0, 1, 0, -0.0, f32(0.1)))
    else:
        assert all(got is d for got, d in zip(want[1:], defaults))  # the very objects
    for given in range(len(defaults) + 1):
        assert outcome(lambda: f(TAG, *defaults[:given])) == outcome(lambda: f(TAG, *defaults)), given
        assert repr(f(TAG, *defaults[:given])) == repr(want), given
    for param, value in zip(PARAMS[name], defaults):
        assert repr(f(TAG, **{param: value})) == repr(want), param
    if name == "objects":
        for got, d in zip(f(TAG)[1:], defaults):
            assert got is d


# What each defaulted parameter may be handed instead of its default: what
# its default's shortcut must not mistake for it, and what its kind refuses.
LOOKALIKES = {
    "i": [0, False, True, 0.0, -0.0, IntSub(0), IndexOnly(0), IntOnly(0), 1, -1, 2**31, 2**64, "0", None],
    "on": [True, 1, 1.0, 2, -1, 0, False, IntSub(1), Truth(True), Truth(False), BadTruth(),
           "", "x", (), None],
    "off": [False, 0, 0.0, -0.0, IntSub(0), True, Truth(False), BadTruth(), "", None],
    "d": [0.0, float("-0.0"), -0.0, FloatSub(-0.0), FloatOnly(-0.0), FloatOnly(0.0), 0, False, True, IntSub(0),
          IndexOnly(0), 2**64, math.nan, math.inf, -math.inf, 1e300, "-0.0", None],
    "f": [0.1, float("0.1"), FloatSub(0.1), FloatOnly(0.1), f32(0.1), 0.1 + 1e-17, 0.10000001, 0, 1, True,
          -0.0, math.nan, 3.4e38, "0.1", None],
    "none": [None, False, 0, (), "None", object()],
    "pair": [(1, 2), TupleSub((1, 2)), [1, 2], (1, 2, 3), (), None, "(1, 2)"],
    "label": ["read when made", StrSub("read when made"), b"read when made", "", None, 0],
    "exact": [(3, 4), TupleSub((3, 4)), [3, 4], (3, 4, 5), (), None, "(3, 4)"],
}
CASES = [(name, param, value) for name, params in PARAMS.items() for param in params
         for value in LOOKALIKES[param]]
CASE_IDS = [f"{param}-{j}-{type(value).__name__}" for params in PARAMS.values() for param in params
            for j, value in enumerate(LOOKALIKES[param])]


@pytest.mark.parametrize("name, param, value", CASES, ids=CASE_IDS)
def test_what_stands_in_for_a_default_is_taken_as_its_kind_takes_it(name, param, value):
    f, plain = FUNCTIONS[name]
    k = PARAMS[name].index(param)
    args = list(f.__defaults__)
    args[k] = value
    positional = outcome(lambda: f(TAG, *args[:k + 1]))      # the common call; later ones left out
    assert outcome(lambda: f(TAG, *args)) == positional     # the common call, every argument given
    assert outcome(lambda: f(TAG, **{param: value})) == positional  # the parser
    assert outcome(lambda: f(TAG, *args[:k], **{param: value})) == positional
    assert outcome(lambda: plain(TAG, *args), with_traceback=False) == positional[:3]
    if positional[0] == "returned" and name == "objects":
        assert f(TAG, **{param: value})[k + 1] is value


def test_the_default_object_itself_given_is_the_default():
    for name, (f, _) in FUNCTIONS.items():
        for param, value in zip(PARAMS[name], f.__defaults__):
            got = f(TAG, **{param: value})
            assert repr(got) == repr(f(TAG)), param
            if name == "objects":
                assert got[PARAMS[name].index(param) + 1] is value


# ---- a maker on a kind it was not made for ---------------------------------------------------

SNIPPET = """
#include <Python.h>
#include "qbrt/python_function.hpp"
#include "qbrt/qbrt.hpp"
#include "qbrt/state.hpp"
struct Constants {{}};
struct Imports {{}};
qbrt::ModuleState<Constants, Imports> S{{{{"m", "m", "m.cpp"}}}};
inline PyObject *slot;
int fill() {{ return 0; }}
constexpr qbrt::Default kDefault = {maker};
PyObject *body(PyObject *, qbrt::pass_t<{kind}>) {{ return nullptr; }}
constexpr auto f = qbrt::op<body, qbrt::ReturnsObject>(S.core, "f", qbrt::OpKind::def,
                                                       qbrt::param<qbrt::AnyObject>("a"),
                                                       qbrt::param<{kind}>("b", kDefault));
constexpr qbrt::FunctionDef kRows[] = {{qbrt::row<f>()}};
const qbrt::FunctionDef *rows() {{ return kRows; }}
"""
NUMBER, TRUTH = "qbrt::number_default(&slot, 0)", "qbrt::truth_default(true)"
FLOAT, AS_IS = "qbrt::float_default(&slot, 0.5)", "qbrt::taken_as_is(&slot)"
PLAIN = ["qbrt::object_default(&slot)", "qbrt::none_default()", "qbrt::read_at_start(&slot, fill)"]
NUMBER_KINDS, FLOAT_KINDS = ["qbrt::Int32", "qbrt::Truth"], ["qbrt::Float64", "qbrt::Float32"]
OBJECT_KINDS = ["qbrt::AnyObject", "qbrt::ExactTuple", "qbrt::StrOrNone"]
MADE_FOR = {NUMBER: NUMBER_KINDS, TRUTH: NUMBER_KINDS, FLOAT: FLOAT_KINDS, AS_IS: OBJECT_KINDS}
PAIRINGS = [(maker, kind, kind in MADE_FOR.get(maker, NUMBER_KINDS + FLOAT_KINDS + OBJECT_KINDS))
            for maker in [NUMBER, TRUTH, FLOAT, AS_IS, *PLAIN]
            for kind in NUMBER_KINDS + FLOAT_KINDS + OBJECT_KINDS]


@pytest.mark.parametrize("maker, kind, fits", PAIRINGS,
                         ids=[f"{m.split('(')[0][6:]}-{k[6:]}" for m, k, _ in PAIRINGS])
def test_a_default_compiles_on_the_kinds_it_was_made_for_only(tmp_path, maker, kind, fits):
    compiler = shutil.which("g++")
    if compiler is None:
        pytest.skip("no compiler")
    src = tmp_path / "snippet.cpp"
    src.write_text(SNIPPET.format(maker=maker, kind=kind))
    # the compiler is not ours to check under the sanitizer
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")
           and not k.endswith("SAN_OPTIONS")}
    proc = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-I", str(ROOT / "src"),
                           "-I", sysconfig.get_paths()["include"], str(src)],
                          capture_output=True, text=True, env=env)
    if fits:
        assert proc.returncode == 0, proc.stderr
    else:
        assert proc.returncode != 0 and "a default made for another kind" in proc.stderr, proc.stderr
