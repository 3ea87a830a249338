"""What mypy's stubtest (tests/test_type_tools.py) cannot see in the .pyi stubs.

stubtest compares each stub with inspect.signature() of the runtime object and
reports stub names missing at runtime and public runtime names missing from
the stub. Left for this file:

- the stubs and py.typed sit in the built package tree;
- runtime names stubtest passes over (private and dunder names such as
  __pyx_capi__, _base_color_qbvec_ez, __reduce__) are in the stub;
- the argument parsing of every native function agrees with its stub. The
  package's function objects (and __init__, the same parser behind the
  interpreter's slot wrapper) declare a signature apart from their parser,
  so the parser is probed with calls that are refused while the arguments
  are parsed, before any body runs:

  - n + 1 positional arguments give "takes exactly/at most n positional
    arguments", so the parameter count is the stub's;
  - j positional arguments and the unknown keyword __nope__ give a missing-
    argument error exactly when j is below the stub's required count;
  - j positional arguments, the stub's names from j on as keywords, then
    __nope__, must be refused for __nope__ alone, for every j: a renamed
    parameter is refused by its own name, one out of order as given twice, a
    missing one leaves an argument missing.

  Every refusal must name the function, in the package parser's words;
- on native classes a stub property without a setter refuses assignment and
  an annotated attribute accepts it;
- every item of a stub carries a docstring (the native objects carry none, so
  the stubs are what IDE hovers and help() in a stub-aware tool show): the
  module, each class, function, method and property, and each instance
  attribute of a class, documented by the string right after it.
"""
import ast
import enum
import importlib
import inspect
import pathlib
import re
import types

import pytest

from conftest import PKG

import rlrec
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from support import NATIVE_MODULES, PYTHON_MODULES

NATIVE = NATIVE_MODULES
PYTHON = PYTHON_MODULES
MODULES = NATIVE + PYTHON

# what every module namespace or class dict has, described by no stub
MODULE_STANDARD = {"__builtins__", "__doc__", "__file__", "__loader__", "__name__", "__package__",
                   "__spec__", "__path__", "__cached__", "__all__", "__annotations__"}
CLASS_STANDARD = {"__doc__", "__module__", "__dict__", "__weakref__", "__qualname__",
                  "__firstlineno__", "__static_attributes__",  # class statements from 3.13 on
                  # richcompare wrappers that only answer NotImplemented (test below)
                  "__lt__", "__le__", "__gt__", "__ge__"}
# interpreter-made slot wrappers whose calling convention the interpreter fixes
UNCHECKED_SIGNATURES = {"__new__", "__del__"}

NOPE = "__nope__"
SENTINEL = object()


def instance_of(cls):
    """An instance to bind methods to, made without loading anything."""
    name = cls.__name__
    if name == "QbRenderTexture":
        return cls.__new__(cls)
    if name == "QbVector2":
        return cls(0, 0)
    if name == "QbRect":
        return cls(0, 0, 0, 0)
    if name == "QbShader":
        return cls(0)
    if issubclass(cls, enum.Enum) or name in ("Color", "Annotations"):
        return None
    return cls()


# ---- the stub side ------------------------------------------------------------------

def stub_path(module):
    return pathlib.Path(module.__file__).parent / (module.__name__.rpartition(".")[2] + ".pyi")


def parse_stub(module):
    return ast.parse(stub_path(module).read_text(), filename=str(stub_path(module)))


def is_helper(name):
    """Stub-only typing helpers: a single leading underscore."""
    return name.startswith("_") and not name.startswith("__")


def bound_names(body):
    """name -> defining node, for a module or class body of a stub."""
    names = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
        elif isinstance(node, ast.Assign):
            for target in node.targets:
                if isinstance(target, ast.Name):
                    names[target.id] = node
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            for alias in node.names:
                if alias.asname:  # only "import x as y" binds a name the stub exports
                    names[alias.asname] = node
    return names


def public_stub_names(names, runtime_names):
    return {n for n in names if not is_helper(n) or n in runtime_names}


def is_instance_attribute(node):
    """An annotated attribute of a class body that is neither a ClassVar nor a type alias."""
    return (isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)
            and not ast.unparse(node.annotation).startswith(("ClassVar", "TypeAlias")))


def has_docstring(node):
    return bool((ast.get_docstring(node) or "").strip())


def is_docstring(node):
    return (isinstance(node, ast.Expr) and isinstance(node.value, ast.Constant)
            and isinstance(node.value.value, str) and node.value.value.strip() != "")


def undocumented(tree, module_name):
    """Dotted names of the items of a parsed stub that lack a docstring: the
    module, its classes, functions, methods and properties, and the instance
    attributes of its classes (whose docstring is the string statement after them)."""
    missing = [] if has_docstring(tree) else [module_name]

    def visit(body, prefix):
        for i, node in enumerate(body):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                if not has_docstring(node):
                    missing.append(prefix + node.name)
                if isinstance(node, ast.ClassDef):
                    visit(node.body, f"{prefix}{node.name}.")
            elif prefix and is_instance_attribute(node) and not (i + 1 < len(body) and is_docstring(body[i + 1])):
                missing.append(prefix + node.target.id)

    visit(tree.body, "")
    return missing


def decorators(node):
    return {ast.unparse(d) for d in node.decorator_list}


def is_property(node):
    return isinstance(node, ast.FunctionDef) and "property" in decorators(node)


def is_classvar(node):
    return isinstance(node, ast.AnnAssign) and ast.unparse(node.annotation).startswith("ClassVar")


def stub_params(node):
    """[(name, kind, default node or None)] of a stub function, in order."""
    a = node.args
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    params = [(p.arg, inspect.Parameter.POSITIONAL_ONLY if i < len(a.posonlyargs)
               else inspect.Parameter.POSITIONAL_OR_KEYWORD, d, p.annotation)
              for i, (p, d) in enumerate(zip(positional, defaults))]
    if a.vararg:
        params.append((a.vararg.arg, inspect.Parameter.VAR_POSITIONAL, None, a.vararg.annotation))
    params += [(p.arg, inspect.Parameter.KEYWORD_ONLY, d, p.annotation) for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        params.append((a.kwarg.arg, inspect.Parameter.VAR_KEYWORD, None, a.kwarg.annotation))
    return params


def sample(annotation):
    """An argument of the annotated type (the probes are refused before any is converted)."""
    text = ast.unparse(annotation) if annotation is not None else ""
    if "QbRect" in text:
        return QbRect(0, 0, 0, 0)
    if "QbVector2" in text:
        return QbVector2(0, 0)
    if "float" in text.lower():
        return 0.0
    if "int" in text.lower():
        return 0
    return None


# ---- the runtime side ---------------------------------------------------------------

def public_module_names(module):
    names = set(vars(module)) - MODULE_STANDARD
    if module.__name__ in NATIVE:
        return names
    if hasattr(module, "__all__"):
        return set(module.__all__)
    # a Python module's own names, not what it imported
    return {n for n in names if not n.startswith("_")
            and not isinstance(vars(module)[n], types.ModuleType)
            and getattr(vars(module)[n], "__module__", module.__name__) == module.__name__}


def public_class_names(cls):
    if issubclass(cls, enum.Enum):
        return set(cls.__members__)
    names = set(vars(cls)) - CLASS_STANDARD
    if cls.__module__ in PYTHON:
        names = {n for n in names if not is_helper(n)}
        inst = instance_of(cls)
        if inst is not None:
            names |= set(vars(inst))
    return names


# ---- the table of every function in every stub ----------------------------------------

def functions():
    """(module name, qualified name) of every function a stub declares."""
    rows = []
    for name in MODULES:
        tree = parse_stub(importlib.import_module(name))
        for node in tree.body:
            if isinstance(node, ast.FunctionDef):
                rows.append((name, node.name))
            elif isinstance(node, ast.ClassDef) and not is_helper(node.name):
                rows += [(name, f"{node.name}.{m.name}") for m in node.body
                         if isinstance(m, ast.FunctionDef) and not is_property(m)
                         and m.name not in UNCHECKED_SIGNATURES]
    return rows


def find_stub_function(module, qualname):
    body = parse_stub(module).body
    *owner, name = qualname.split(".")
    if owner:
        body = next(n for n in body if isinstance(n, ast.ClassDef) and n.name == owner[0]).body
    return next(n for n in body if isinstance(n, ast.FunctionDef) and n.name == name)


def runtime_callable(module, qualname, node):
    """The runtime object to call, bound when the stub declares an instance method."""
    *owner, name = qualname.split(".")
    if not owner:
        return getattr(module, name)
    cls = getattr(module, owner[0])
    if "staticmethod" in decorators(node):
        return getattr(cls, name)
    return getattr(instance_of(cls), name)


# ---- probing a parser through its refusals ------------------------------------------

PATTERNS = [
    ("too_many", r"(?P<f>[\w.]+)\(\) takes (?:exactly|at most) (?P<n>\d+) positional "
                 r"arguments? \((?P<g>\d+) given\)"),
    ("missing", r"(?P<f>[\w.]+)\(\) takes (?:exactly|at least) (?P<n>\d+) positional arguments? "
                r"\((?P<g>\d+) given\)"),
    ("no_args", r"(?P<f>[\w.]+)\(\) takes no arguments \((?P<g>\d+) given\)"),
    ("no_kw", r"(?P<f>[\w.]+)\(\) takes no keyword arguments"),
    ("unexpected", r"(?P<f>[\w.]+)\(\) got an unexpected keyword argument '(?P<k>\w+)'"),
    ("twice", r"(?P<f>[\w.]+)\(\) got multiple values for keyword argument '(?P<k>\w+)'"),
]


def refusal(func, /, *args, **kwargs):
    """(kind, fields, message) of the TypeError with which parsing refuses the call."""
    try:
        func(*args, **kwargs)
    except TypeError as exc:
        text = str(exc)
    else:
        pytest.fail(f"{func!r} accepted a probe call {args} {kwargs}")
    for kind, pattern in PATTERNS:
        m = re.fullmatch(pattern, text)
        if m:
            fields = m.groupdict()
            if kind in ("too_many", "missing") and "g" in fields and fields["g"] is not None:
                # "takes exactly n (g given)": too many when g > n, missing when g < n
                kind = "too_many" if int(fields["g"]) > int(fields["n"]) else "missing"
            return kind, fields, text
    pytest.fail(f"{func!r}: not a parsing refusal: {text!r}")


def check_named(fields, names_ok):
    assert fields["f"].rpartition(".")[2] in names_ok, f"refusal names {fields['f']!r}"


def probe_parameters(func, params, names_ok):
    names = [p[0] for p in params]
    required = sum(1 for p in params if p[2] is None)
    values = [sample(p[3]) for p in params]
    n = len(names)

    def expect(kinds, /, *args, **kwargs):
        kind, fields, text = refusal(func, *args, **kwargs)
        check_named(fields, names_ok)
        assert kind in kinds, (text, args, kwargs)
        return kind, fields, text

    if n == 0:
        kind, fields, _ = expect({"no_args", "too_many"}, SENTINEL)
        assert kind == "no_args" or fields["n"] == "0"
        kind, fields, _ = expect({"no_kw", "unexpected"}, **{NOPE: SENTINEL})
        assert kind == "no_kw" or fields["k"] == NOPE
        return

    _, fields, _ = expect({"too_many"}, *values, SENTINEL)
    assert int(fields["n"]) == n, f"runtime takes {fields['n']} arguments, the stub {n}"

    # required count
    for j in range(n + 1):
        kind, fields, _ = expect({"missing", "unexpected"}, *values[:j], **{NOPE: SENTINEL})
        if j < required:
            assert kind == "missing", f"parameter {names[j]!r} is optional at runtime"
            assert int(fields["g"]) == j
        else:
            assert (kind, fields["k"]) == ("unexpected", NOPE), f"parameter {names[j]!r} is required at runtime"

    # names and order: the keywords from j on are taken where the stub puts them
    for j in range(n + 1):
        kwargs = dict(zip(names[j:], values[j:]))
        kind, fields, text = expect({"unexpected", "twice", "missing"}, *values[:j], **kwargs, **{NOPE: SENTINEL})
        assert (kind, fields.get("k")) == ("unexpected", NOPE), text


# ---- tests ----------------------------------------------------------------------------

@pytest.fixture(autouse=True)
def recording_bridge():
    # a probe that got past parsing must not reach real raylib without a window
    from quba_ui.fast.raylib import quba_raylib as qr

    qr.init_raylib_pointers(rlrec.addresses())


def test_package_is_marked_typed():
    assert (PKG / "quba_ui" / "py.typed").is_file()


@pytest.mark.parametrize("name", MODULES)
def test_stub_sits_beside_its_module(name):
    module = importlib.import_module(name)
    assert stub_path(module).is_file()
    assert stub_path(module).is_relative_to(PKG)


@pytest.mark.parametrize("name", MODULES)
def test_every_stub_item_has_a_docstring(name):
    missing = undocumented(parse_stub(importlib.import_module(name)), name)
    assert missing == [], f"stub items without a docstring: {', '.join(missing)}"


@pytest.mark.parametrize("source, missing", [
    ('"""m"""\nclass C:\n    """c"""\n    def f(self) -> None: ...\n', ["C.f"]),
    ('"""m"""\nclass C:\n    """c"""\n    @property\n    def p(self) -> int: ...\n', ["C.p"]),
    ('"""m"""\nclass C:\n    """c"""\n    x: int\n    y: int\n    """y"""\n', ["C.x"]),
    ('"""m"""\nclass C:\n    """c"""\n    x: int\n    """"""\n', ["C.x"]),
    ('"""m"""\nclass C:\n    class D:\n        def g(self) -> None:\n            """g"""\n', ["C", "C.D"]),
    ('"""m"""\ndef f() -> None:\n    ...\n    """late"""\n', ["f"]),
    ("def f() -> None:\n    'f'\n", ["stub"]),
    ('"""m"""\nfrom typing import ClassVar\nfrom typing_extensions import TypeAlias\nclass C:\n    """c"""\n'
     '    k: ClassVar[int]\n    A: TypeAlias = int\n    v = 1\nx: int\n', []),
], ids=["method", "property", "attribute", "empty", "nested class", "not first", "module", "exempt"])
def test_undocumented_finds_each_kind_of_item(source, missing):
    assert undocumented(ast.parse(source), "stub") == missing


@pytest.mark.parametrize("name", MODULES)
def test_module_names_match(name):
    module = importlib.import_module(name)
    runtime = public_module_names(module)
    stub = public_stub_names(bound_names(parse_stub(module).body), runtime) - {"__all__"}
    assert sorted(runtime - stub) == [], "in the module only"


def classes():
    rows = []
    for name in MODULES:
        for node in parse_stub(importlib.import_module(name)).body:
            if isinstance(node, ast.ClassDef) and not is_helper(node.name):
                rows.append((name, node.name))
    return rows


@pytest.mark.parametrize("name, cls_name", classes())
def test_class_members_match(name, cls_name):
    module = importlib.import_module(name)
    cls = getattr(module, cls_name)
    node = bound_names(parse_stub(module).body)[cls_name]
    runtime = public_class_names(cls)
    stub = public_stub_names(bound_names(node.body), runtime)
    assert sorted(runtime - stub) == [], "in the class only"


@pytest.mark.parametrize("name, cls_name", [c for c in classes() if c[0] in NATIVE])
def test_native_attribute_writability(name, cls_name):
    module = importlib.import_module(name)
    cls = getattr(module, cls_name)
    for member, node in bound_names(bound_names(parse_stub(module).body)[cls_name].body).items():
        inst = instance_of(cls)
        if is_property(node):
            with pytest.raises(AttributeError, match="not writable"):
                setattr(inst, member, None)
        elif isinstance(node, ast.AnnAssign) and not is_classvar(node):
            setattr(inst, member, sample(node.annotation))


def is_native(func):
    """A function of ours whose parameters come from native argument parsing."""
    func = getattr(func, "__func__", func)
    return type(func).__name__ in ("quba_function", "builtin_function_or_method", "method_descriptor")


FUNCTIONS = [(n, q) for n, q in functions() if n in NATIVE]


@pytest.mark.parametrize("name, qualname", FUNCTIONS, ids=[f"{n.rpartition('.')[2]}:{q}" for n, q in FUNCTIONS])
def test_argument_parsing_matches_the_stub(name, qualname):
    module = importlib.import_module(name)
    node = find_stub_function(module, qualname)
    params = stub_params(node)
    owner = qualname.rpartition(".")[0]
    if owner and "staticmethod" not in decorators(node):
        params = params[1:]  # self
    func = runtime_callable(module, qualname, node)
    # __init__ is the interpreter's slot wrapper over our own parsing (tp_init)
    native = is_native(func) or qualname.endswith(".__init__")
    if not native or any(k != inspect.Parameter.POSITIONAL_OR_KEYWORD for _, k, _, _ in params):
        # the interpreter's own slot wrappers (__eq__, __getitem__, ...): their
        # parameters are the interpreter's, and stubtest reads their text signatures
        return
    names_ok = {qualname.rpartition(".")[2], owner}
    probe_parameters(func, params, names_ok)


@pytest.mark.parametrize("cls", [QbVector2, QbRect], ids=lambda c: c.__name__)
def test_ordering_comparisons_are_left_out_of_the_stubs_because_they_answer_not_implemented(cls):
    a = instance_of(cls)
    for op in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert getattr(a, op)(instance_of(cls)) is NotImplemented
