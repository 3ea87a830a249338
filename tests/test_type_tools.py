"""What tools read from the modules: inspect.signature() of every public
callable (no docstrings: those live in the .pyi stubs, on the modules, their
attributes and properties neither), mypy's stubtest over the built tree, and
the README's Python examples, type-checked with mypy --strict and run on real
raylib."""
import inspect
import os
import pathlib
import re
import subprocess
import sys
import types

import pytest

from conftest import PKG, ROOT
from quba_ui.fast.qbrect import qbrect
from quba_ui.fast.qbrendertex import qb_render_tex
from quba_ui.fast.qbshader import qbshader
from quba_ui.fast.qbvector2 import qbvector2
from quba_ui.fast.qubacache import qubacache
from quba_ui.fast.raylib import quba_raylib
from support import NATIVE_MODULES, PYTHON_MODULES

# the three modules and the sibling stand-ins, which follow the same contract
DECLARED = [quba_raylib, qb_render_tex, qubacache, qbvector2, qbrect, qbshader]
STUBBED = NATIVE_MODULES + PYTHON_MODULES


def public_callables():
    """(dotted name, object) of every function, class and method of the native modules."""
    rows = []
    for module in DECLARED:
        for name, value in vars(module).items():
            if isinstance(value, type) and value.__module__ == module.__name__:
                rows.append((f"{module.__name__}.{name}", value))
                for attr, member in vars(value).items():
                    static = isinstance(member, staticmethod)
                    if static:
                        member = member.__func__
                    if type(member).__name__ == "quba_function":
                        rows.append((f"{module.__name__}.{name}.{attr}", member))
                        if static:
                            STATIC.add(member)
            elif type(value).__name__ == "quba_function":
                rows.append((f"{module.__name__}.{name}", value))
    return rows


STATIC = set()
CALLABLES = public_callables()


@pytest.mark.parametrize("name, obj", CALLABLES, ids=[n.rpartition(".")[2] if n.count(".") == 4 else
                                                     ".".join(n.split(".")[-2:]) for n, _ in CALLABLES])
def test_signature_without_docstring(name, obj):
    sig = inspect.signature(obj)
    assert obj.__doc__ is None
    if type(obj).__name__ == "quba_function":
        params = list(sig.parameters.values())
        if obj.__qualname__.count(".") and obj not in STATIC:
            assert (params[0].name, params[0].kind) == ("self", inspect.Parameter.POSITIONAL_ONLY)
            params = params[1:]
        assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params)
        defaults = obj.__defaults__ or ()
        assert tuple(p.default for p in params[len(params) - len(defaults):]) == defaults
        assert all(p.default is p.empty for p in params[:len(params) - len(defaults)])
        assert {p.name: p.annotation for p in params if p.annotation is not p.empty} == obj.__annotations__


def modules_and_attributes():
    """(dotted name, object) of the native modules and of every attribute or
    property descriptor of their classes."""
    rows = []
    for module in DECLARED:
        rows.append((module.__name__, module))
        for name, value in vars(module).items():
            if isinstance(value, type) and value.__module__ == module.__name__:
                rows += [(f"{module.__name__}.{name}.{attr}", member) for attr, member in vars(value).items()
                         if isinstance(member, (types.GetSetDescriptorType, types.MemberDescriptorType))]
    return rows


UNDOCUMENTED = modules_and_attributes()


@pytest.mark.parametrize("name, obj", UNDOCUMENTED, ids=[n.rpartition(".")[2] if n.count(".") == 4 else
                                                         ".".join(n.split(".")[-2:]) for n, _ in UNDOCUMENTED])
def test_module_and_attribute_without_docstring(name, obj):
    assert obj.__doc__ is None


@pytest.mark.parametrize("call, text", [
    (quba_raylib.draw_texture_pro, "(texture, source_rec, dest_rec, origin, rotation, color)"),
    (quba_raylib.end_drawing, "()"),
    (qb_render_tex.QbRenderTexture, "(size)"),
    (qb_render_tex.QbRenderTexture.blit_texture,
     "(self, /, texture: 'object', dest, blend_mode=0, flip=True, color=(255, 255, 255, 255))"),
    (qb_render_tex.QbRenderTexture.from_rl_render_texture, "(rl_render_texture)"),
    (qb_render_tex.QbRenderTexture.__new__(qb_render_tex.QbRenderTexture).copy, "(flip=True)"),
    (qubacache.Cache, "()"),
    (qubacache.Cache().clear_selected, "(blacklist=None, whitelist=None)"),
    (qubacache.__pyx_unpickle_Cache, "(__pyx_type, __pyx_checksum, __pyx_state)"),
    (qbshader.QbShader, "(id, locs=0)"),
    (qbshader.QbShader.create_from_code, "(vs_code, fs_code)"),
    (qbvector2.QbVector2(0, 0).sadd, "(x, y)"),
    (qbrect.QbRect.union, "(self, /, other)"),
])
def test_signature_text(call, text):
    assert str(inspect.signature(call)) == text


def test_signature_follows_defaults_and_annotations():
    f = qubacache.Cache.clear_selected
    saved = f.__defaults__, dict(f.__annotations__)
    try:
        f.__defaults__ = (7,)
        f.__annotations__ = {"whitelist": "list[int]", "return": None}
        assert str(inspect.signature(f)) == "(self, /, blacklist, whitelist: 'list[int]' = 7) -> None"
        f.__defaults__ = None
        assert str(inspect.signature(f)) == "(self, /, blacklist, whitelist: 'list[int]') -> None"
    finally:
        f.__defaults__, f.__annotations__ = saved
    assert str(inspect.signature(f)) == "(self, /, blacklist=None, whitelist=None)"


def tool_env(tmp_path):
    """The package tree on both search paths, a private mypy cache; under the
    sanitizer build the tools' own process-long allocations are not ours to report."""
    env = dict(os.environ, MYPYPATH=str(PKG), PYTHONPATH=os.pathsep.join([str(PKG), str(ROOT / "tests")]),
               MYPY_CACHE_DIR=str(tmp_path / "mypy-cache"), MYPY_FORCE_COLOR="0")
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("detect_leaks=1", "detect_leaks=0")
    return env


def run_tool(args, tmp_path, **kwargs):
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, cwd=tmp_path,
                          env=tool_env(tmp_path), timeout=300, **kwargs)


@pytest.mark.slow
def test_stubtest(tmp_path):
    proc = run_tool(["mypy.stubtest", *STUBBED], tmp_path)
    assert proc.returncode == 0, proc.stdout + proc.stderr


def readme_examples():
    """The README's Python blocks, in order: one program, as a reader runs them."""
    text = (ROOT / "README.md").read_text()
    blocks = re.findall(r"^```python\n(.*?)^```", text, flags=re.S | re.M)
    assert len(blocks) >= 4
    return "\n".join(blocks)


@pytest.fixture
def readme_program(tmp_path):
    path = tmp_path / "readme_examples.py"
    path.write_text(readme_examples())
    return path


@pytest.mark.slow
def test_readme_examples_type_check_strict(readme_program, tmp_path):
    proc = run_tool(["mypy", "--strict", "--no-error-summary", str(readme_program)], tmp_path)
    assert proc.returncode == 0, proc.stdout + proc.stderr


@pytest.mark.slow
def test_readme_examples_run_on_real_raylib(readme_program, tmp_path):
    if not os.environ.get("DISPLAY"):
        pytest.skip("real raylib needs a display (tools/test.sh provides a virtual one)")
    proc = subprocess.run([sys.executable, str(readme_program)], capture_output=True, text=True, cwd=tmp_path,
                          env=tool_env(tmp_path), timeout=120)
    assert proc.returncode == 0, proc.stdout + proc.stderr
