"""The product wheel: the three modules and their stubs, installed into a venv
that already holds the package (the stand-ins play it), changes none of the
package's files, and the modules import and work from there."""
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import zipfile

import pytest

from conftest import PKG, ROOT

PRODUCT = {
    "quba_ui/fast/raylib/quba_raylib",
    "quba_ui/fast/qbrendertex/qb_render_tex",
    "quba_ui/fast/qubacache/qubacache",
}
SUFFIX = sysconfig.get_config_var("EXT_SUFFIX")
PRODUCT_FILES = {p + SUFFIX for p in PRODUCT} | {p + ".pyi" for p in PRODUCT}


def clean_env(**extra):
    """The environment without the sanitizer runtime (the wheel is a plain
    release build) and without the build tree on the path."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_PRELOAD", "PYTHONMALLOC", "PYTHONPATH", "QUBA_BUILD")
           and not k.endswith("SAN_OPTIONS")}
    env["PATH"] = os.pathsep.join([str(pathlib.Path(sys.executable).parent), env.get("PATH", "")])
    env.update(extra)
    return env


def sanitizer_env():
    """clean_env(), plus the sanitizer runtime when this run has it: the
    stand-ins of a sanitizer build need it loaded first (leaks at exit are
    the interpreter's, not checked here)."""
    env = clean_env()
    if "LD_PRELOAD" in os.environ:
        env.update({k: v for k, v in os.environ.items()
                    if k in ("LD_PRELOAD", "PYTHONMALLOC") or k.endswith("SAN_OPTIONS")})
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "").replace("detect_leaks=1", "detect_leaks=0")
    return env


def run(args, **kwargs):
    proc = subprocess.run(args, capture_output=True, text=True, timeout=600, **kwargs)
    assert proc.returncode == 0, f"{args}\n{proc.stdout}\n{proc.stderr}"
    return proc


def tree_digest(root):
    return {str(p.relative_to(root)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(root.rglob("*")) if p.is_file() and "__pycache__" not in p.parts}


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    out = tmp_path_factory.mktemp("dist")
    run([sys.executable, "-m", "pip", "wheel", str(ROOT), "--no-build-isolation", "--no-deps",
         "--disable-pip-version-check", "-q", "-w", str(out)], env=clean_env())
    (whl,) = out.glob("*.whl")
    return whl


@pytest.mark.slow
def test_wheel_holds_the_modules_and_their_stubs_only(wheel):
    with zipfile.ZipFile(wheel) as z:
        names = set(z.namelist())
        metadata = z.read(next(n for n in names if n.endswith(".dist-info/METADATA"))).decode()
    assert {n for n in names if ".dist-info/" not in n} == PRODUCT_FILES
    assert "Requires-Python: <3.14,>=3.12" in metadata or "Requires-Python: >=3.12,<3.14" in metadata
    assert "Requires-Dist" not in metadata
    for version in ("3.12", "3.13"):
        assert f"Classifier: Programming Language :: Python :: {version}" in metadata
    assert "Description-Content-Type: text/markdown" in metadata
    tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    assert wheel.name.endswith(f"-{tag}-{tag}-linux_x86_64.whl")


@pytest.mark.slow
def test_wheel_uses_the_baseline_instruction_set(wheel, tmp_path):
    # a CPU without AVX2 must import the modules: no 256-bit registers anywhere
    objdump = shutil.which("objdump")
    if objdump is None:
        pytest.skip("no objdump")
    with zipfile.ZipFile(wheel) as z:
        z.extractall(tmp_path)
    for name in PRODUCT:
        code = run([objdump, "-d", "--no-show-raw-insn", str(tmp_path / (name + SUFFIX))]).stdout
        assert "%ymm" not in code, name


@pytest.mark.slow
def test_wheel_installs_beside_the_package_without_touching_it(wheel, tmp_path):
    venv = tmp_path / "venv"
    run([sys._base_executable, "-m", "venv", "--without-pip", str(venv)], env=clean_env())
    python = venv / "bin" / "python"
    site = pathlib.Path(run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                            env=clean_env()).stdout.strip())
    # pip and the raylib binding from the test venv; the package from the build tree without the product
    (site / "from-test-venv.pth").write_text(sysconfig.get_path("purelib") + "\n")
    shutil.copytree(PKG / "quba_ui", site / "quba_ui",
                    ignore=lambda d, names: [n for n in names if n == "__pycache__" or
                                             str((pathlib.Path(d) / n).relative_to(PKG)) in PRODUCT_FILES])
    shutil.copytree(PKG / "rlrec", site / "rlrec")
    before = tree_digest(site / "quba_ui")
    assert not set(before) & {p.removeprefix("quba_ui/") for p in PRODUCT_FILES}

    run([str(python), "-m", "pip", "install", "--no-deps", "--no-index", "--disable-pip-version-check", "-q",
         str(wheel)], env=clean_env())

    after = tree_digest(site / "quba_ui")
    assert {k: v for k, v in after.items() if k in before} == before, "a file of the package changed"
    assert set(after) - set(before) == {p.removeprefix("quba_ui/") for p in PRODUCT_FILES}

    check = """
import inspect
import quba_ui.core.modules as md
import rlrec
from quba_ui.core.enums import CacheType
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qubacache.qubacache import Cache
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr

site = {site!r}
for m in (qr, QbRenderTexture, Cache):
    f = getattr(m, "__file__", None) or __import__(m.__module__, fromlist=["_"]).__file__
    assert f.startswith(site), f
md.rl = rlrec.RecordingRl()
qr.init_raylib_pointers(rlrec.addresses())
rt = QbRenderTexture(QbVector2(4, 3))
rt.clear((1, 2, 3))
assert rt.get_width() == 4 and rt.get_height() == 3
rt.kill()
assert rlrec.names()[-1] == "UnloadRenderTexture", rlrec.names()
assert "ClearBackground" in rlrec.names()
c = Cache()
assert c.get_or_exec(CacheType.TEXT_SIZE, lambda: 5) == 5 and c.TEXT_SIZE == 5
assert str(inspect.signature(qr.draw_texture_vec)) == "(texture, position, color, flip)"
print("ok")
""".format(site=str(site))
    assert run([str(python), "-c", check], env=sanitizer_env(), cwd=tmp_path).stdout.strip().endswith("ok")
