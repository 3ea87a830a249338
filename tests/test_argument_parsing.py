"""The generic argument parsing of every Python-visible function and method of
the three native modules, one table derived from each one's declared
parameters (inspect.signature): argument counts, keyword names and the order
of the checks, with the interpreter's texts.

A refused call adds exactly one traceback entry (the function's dotted name),
reaches neither raylib nor the binding, converts no argument (each argument
raises AssertionError on any protocol), keeps every reference count and leaves
the instance as it was.

Keywords that are not strings cannot come from a Python call (the interpreter
refuses them first); a native caller can pass them, so those rows call through
PyObject_Vectorcall.
"""
import ctypes
import inspect
import sys
import traceback
import types
from typing import NamedTuple

import pytest

import rlrec

from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbrendertex import qb_render_tex as rtm
from quba_ui.fast.qubacache import qubacache as qc
from quba_ui.fast.qbvector2.qbvector2 import QbVector2

from rtex_support import recording

MODULES = [qr, rtm, qc]
NOPE = "__nope__"
NOT_A_STRING = 1  # a keyword name as a native caller might pass it


# ---- what is declared --------------------------------------------------------------

class Target(NamedTuple):
    ident: str             # test id
    dotted: str            # the traceback entry
    name: str              # the name in messages
    module: types.ModuleType
    owner: type | None
    attr: str              # "__init__": the class is called
    static: bool
    params: tuple          # inspect.Parameter, self left out


def _params(sig, drop_self):
    params = list(sig.parameters.values())
    return tuple(params[1:] if drop_self else params)


def targets():
    rows = []
    for module in MODULES:
        short = module.__name__.rpartition(".")[2]
        for name, value in vars(module).items():
            if getattr(value, "__module__", None) != module.__name__:
                continue
            if not isinstance(value, type):
                if callable(value):
                    rows.append(Target(f"{short}.{name}", f"{module.__name__}.{name}", name, module, None, name,
                                       False, _params(inspect.signature(value), False)))
                continue
            cls = value
            prefix = f"{module.__name__}.{cls.__name__}"
            rows.append(Target(f"{cls.__name__}.__init__", f"{prefix}.__init__", "__init__", module, cls,
                               "__init__", False, _params(inspect.signature(cls), False)))
            for attr, member in vars(cls).items():
                if attr in ("__new__", "__init__") or isinstance(member, types.WrapperDescriptorType):
                    continue  # the interpreter's slot wrappers: its parsing, not ours
                static = isinstance(member, staticmethod)
                if not (static or callable(member)):
                    continue
                sig = inspect.signature(getattr(cls, attr))
                rows.append(Target(f"{cls.__name__}.{attr}", f"{prefix}.{attr}", attr, module, cls, attr, static,
                                   _params(sig, not static)))
    return rows


TARGETS = targets()


def test_the_table_holds_every_kind_of_function():
    idents = {t.ident for t in TARGETS}
    assert {"quba_raylib.init_raylib_pointers", "quba_raylib.end_drawing", "quba_raylib.draw_texture_pro",
            "qb_render_tex.__pyx_unpickle_QbRenderTexture", "qubacache.__pyx_unpickle_Cache",
            "QbRenderTexture.__init__", "QbRenderTexture.blit", "QbRenderTexture.from_rl_render_texture",
            "QbRenderTexture.__exit__", "Cache.__init__", "Cache.__getattr__", "Cache.clear_selected"} <= idents
    assert {t.module for t in TARGETS} == set(MODULES)


@pytest.mark.parametrize("target", TARGETS, ids=lambda t: t.ident)
def test_parameters_are_positional_or_keyword(target):
    assert [p.kind for p in target.params] == [inspect.Parameter.POSITIONAL_OR_KEYWORD] * len(target.params)


# ---- the rows ----------------------------------------------------------------------

class Row(NamedTuple):
    positional: int        # how many arguments by position
    keywords: tuple        # keyword names, in call order
    message: str


def no_args_parser(target):
    # __init__ gets a tuple and a dict (tp_init) and always takes the general parser
    return not target.params and target.attr != "__init__"


def count_message(name, exact, bound, n, given):
    how = "exactly" if exact else bound
    return f"{name}() takes {how} {n} positional argument{'' if n == 1 else 's'} ({given} given)"


def rows(target, kind):
    f = target.name
    names = [p.name for p in target.params]
    n = len(names)
    required = sum(p.default is inspect.Parameter.empty for p in target.params)
    exact = required == n
    unexpected = f"{f}() got an unexpected keyword argument '{NOPE}'"
    not_strings = f"{f}() keywords must be strings"
    out = []
    if no_args_parser(target):
        # keywords are refused before arguments
        no_kw = f"{f}() takes no keyword arguments"
        if kind == "too_many":
            out += [Row(given, (), f"{f}() takes no arguments ({given} given)") for given in (1, 2)]
        elif kind == "unexpected":
            out += [Row(0, (NOPE,), no_kw), Row(1, (NOPE,), no_kw), Row(2, (NOPE, "x"), no_kw)]
        elif kind == "not_strings":
            out += [Row(0, (NOT_A_STRING,), no_kw), Row(2, (NOT_A_STRING,), no_kw)]
        return out
    too_many = count_message(f, exact, "at most", n, n + 1)
    if kind == "too_many":
        # the count is checked before any keyword
        out += [Row(n + 1, (), too_many), Row(n + 2, (), count_message(f, exact, "at most", n, n + 2)),
                Row(n + 1, (NOPE,), too_many), Row(n + 1, (names[0] if names else NOPE,), too_many)]
    elif kind == "missing":
        # "given" counts the parameters before the first missing one, however they came
        for j in range(required):
            message = count_message(f, exact, "at least", required, j)
            if j + 1 < required:
                out.append(Row(j, (), message))  # the later ones missing too
            for k in range(j + 1):
                out.append(Row(k, tuple(names[k:j] + names[j + 1:]), message))
            out.append(Row(j, (NOPE,), message))  # a missing argument before an unknown keyword
    elif kind == "unexpected":
        for k in range(n + 1):
            out.append(Row(k, tuple(names[k:]) + (NOPE,), unexpected))
        out.append(Row(required, (NOPE,), unexpected))
        out.append(Row(0, tuple(names[:required]) + tuple(f"k{i}" for i in range(40)),
                       f"{f}() got an unexpected keyword argument 'k0'"))
    elif kind == "multiple":
        for j, name in enumerate(names):
            for k in range(max(j + 1, required), n + 1):
                out.append(Row(k, (name,), f"{f}() got multiple values for keyword argument '{name}'"))
        if names:
            # refused keywords are named in call order
            out.append(Row(n, (NOPE, names[0]), unexpected))
            out.append(Row(n, (names[0], NOPE), f"{f}() got multiple values for keyword argument '{names[0]}'"))
    elif kind == "not_strings":
        out += [Row(required, (NOT_A_STRING,), not_strings), Row(0, (NOT_A_STRING,), not_strings),
                Row(0, (NOPE, NOT_A_STRING), not_strings), Row(n + 1, (NOT_A_STRING,), too_many)]
    return out


KINDS = ["too_many", "missing", "unexpected", "multiple", "not_strings"]
CASES = [pytest.param(t, kind, id=f"{t.ident}-{kind}") for t in TARGETS for kind in KINDS if rows(t, kind)]


def test_rows_give_the_interpreter_texts():
    # the derivation checked against rows written out by hand
    def find(ident):
        return next(t for t in TARGETS if t.ident == ident)

    assert Row(3, (), "draw_texture_rec() takes exactly 4 positional arguments (3 given)") in rows(
        find("quba_raylib.draw_texture_rec"), "missing")
    assert Row(1, ("position",), "draw_texture_qbvec_ez() takes exactly 3 positional arguments (2 given)") in rows(
        find("quba_raylib.draw_texture_qbvec_ez"), "missing")
    assert Row(0, (NOPE,), "begin_blend_mode() takes exactly 1 positional argument (0 given)") in rows(
        find("quba_raylib.begin_blend_mode"), "missing")
    assert Row(1, (NOPE,), "end_drawing() takes no keyword arguments") in rows(
        find("quba_raylib.end_drawing"), "unexpected")
    assert Row(1, (), "end_blend_mode() takes no arguments (1 given)") in rows(
        find("quba_raylib.end_blend_mode"), "too_many")
    assert Row(0, (), "blit() takes at least 2 positional arguments (0 given)") in rows(
        find("QbRenderTexture.blit"), "missing")
    assert Row(6, (), "blit() takes at most 5 positional arguments (6 given)") in rows(
        find("QbRenderTexture.blit"), "too_many")
    assert Row(3, ("dest",), "blit() got multiple values for keyword argument 'dest'") in rows(
        find("QbRenderTexture.blit"), "multiple")
    assert Row(2, (), "copy() takes at most 1 positional argument (2 given)") in rows(
        find("QbRenderTexture.copy"), "too_many")
    assert Row(1, (), "__init__() takes exactly 0 positional arguments (1 given)") in rows(
        find("Cache.__init__"), "too_many")
    assert Row(0, (NOPE,), f"__init__() got an unexpected keyword argument '{NOPE}'") in rows(
        find("Cache.__init__"), "unexpected")
    assert Row(3, (), "clear_selected() takes at most 2 positional arguments (3 given)") in rows(
        find("Cache.clear_selected"), "too_many")
    assert Row(2, (), "__pyx_unpickle_Cache() takes exactly 3 positional arguments (2 given)") in rows(
        find("qubacache.__pyx_unpickle_Cache"), "missing")


# ---- calling ---------------------------------------------------------------------------

class Untouchable:
    """Any use of it as a value fails the test."""

    def _touched(self, *args):
        raise AssertionError("an argument was used before the arguments were parsed")

    __int__ = __index__ = __float__ = __bool__ = __len__ = __iter__ = __hash__ = __eq__ = _touched
    __getitem__ = __getattr__ = _touched

    def __repr__(self):
        return "Untouchable()"


_vectorcall = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.c_void_p, ctypes.c_size_t,
                                ctypes.py_object)(("PyObject_Vectorcall", ctypes.pythonapi))


def call(func, values, keywords):
    positional = len(values) - len(keywords)
    if all(isinstance(k, str) for k in keywords):
        return func(*values[:positional], **dict(zip(keywords, values[positional:])))
    array = (ctypes.py_object * len(values))(*values)
    return _vectorcall(func, ctypes.addressof(array), positional, tuple(keywords))


def refusal(func, values, keywords):
    """(message, the package's traceback entries) of the TypeError of the call."""
    try:
        call(func, values, keywords)
    except TypeError as exc:
        return str(exc), [f.name for f in traceback.extract_tb(exc.__traceback__) if f.name.startswith("quba_ui.")]
    pytest.fail("the call was accepted")


def instance(cls):
    if cls is rtm.QbRenderTexture:
        return cls(QbVector2(8, 4))  # loaded: a method that got past parsing would reach raylib
    return cls()


def state(obj):
    if isinstance(obj, rtm.QbRenderTexture):
        return obj.loaded, obj.render_texture, obj.size
    return obj.cache, obj.cache_default, dict(obj.cache), dict(obj.cache_default)


def callable_of(target, obj):
    if target.owner is None:
        return getattr(target.module, target.attr)
    if target.attr == "__init__":
        return target.owner
    if target.static:
        return getattr(target.owner, target.attr)
    return getattr(obj, target.attr)


@pytest.fixture
def rl(monkeypatch):
    yield from recording(monkeypatch, rlrec.RecordingRl())


def observed(obj, values):
    """What a refused call must leave as it was."""
    return {"raylib": rlrec.calls(), "counts": [sys.getrefcount(v) for v in values],
            "owner": None if obj is None else (sys.getrefcount(obj), state(obj))}


@pytest.mark.parametrize("target, kind", CASES)
def test_refused(rl, target, kind):
    failures = []
    for row in rows(target, kind):
        obj = instance(target.owner) if target.owner is not None and target.attr != "__init__" else None
        func = callable_of(target, obj)
        rlrec.clear_log()
        values = [Untouchable() for _ in range(row.positional + len(row.keywords))]
        want = observed(obj, values) | {"message": row.message, "entries": [target.dotted]}
        message, entries = refusal(func, values, row.keywords)
        got = observed(obj, values) | {"message": message, "entries": entries}
        if got != want:
            failures.append((row, {k: got[k] for k in got if got[k] != want[k]}))
    assert failures == []


@pytest.mark.parametrize("target", [t for t in TARGETS if t.owner is not None and t.attr != "__init__"
                                    and not t.static], ids=lambda t: t.ident)
def test_parsing_comes_before_any_check_of_the_instance(target):
    # a bare instance (no __init__): the call is refused for its arguments, not its state
    obj = target.owner.__new__(target.owner)
    n = len(target.params)
    expected = (f"{target.name}() takes no arguments (1 given)" if not target.params else
                count_message(target.name, all(p.default is inspect.Parameter.empty for p in target.params),
                              "at most", n, n + 1))
    message, entries = refusal(getattr(obj, target.attr), [Untouchable() for _ in range(max(1, n + 1))], ())
    assert (message, entries) == (expected, [target.dotted])
