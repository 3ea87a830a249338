"""The product wheel as tools/wheels.sh makes it for the CPython running the
suite: fit for a package index (an old manylinux policy, baseline x86-64 or
ARMv8.0-A), the three modules and their stubs only, installed into a venv that
already holds the package (the stand-ins play it), changing none of the
package's files, and the modules import and work from there, on the recording
raylib and on real raylib."""
import base64
import hashlib
import json
import importlib.util
import os
import pathlib
import platform
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

import pytest

from conftest import PKG, ROOT

pytestmark = pytest.mark.slow

# The newest manylinux policy the wheel may need (manylinux2014): the modules
# take no out-of-line libstdc++ symbol newer than GCC 4.8's, whichever compiler
# builds them. A std::vector or std::unordered_map (GLIBCXX_3.4.29) or a sized
# operator delete (CXXABI_1.3.9) breaks it; the failure names the symbol.
REQUIRED = "manylinux_2_17"
VERSION = "%d.%d" % sys.version_info[:2]
TAG = "cp%d%d" % sys.version_info[:2]
ALIASES = {"manylinux1": (2, 5), "manylinux2010": (2, 12), "manylinux2014": (2, 17)}
ARCH = platform.machine()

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


def glibc(policy):
    """(2, 17) of manylinux_2_17, manylinux2014 and their _x86_64 (_aarch64) platform tags."""
    policy = policy.removesuffix(f"_{ARCH}")
    if policy in ALIASES:
        return ALIASES[policy]
    m = re.fullmatch(r"manylinux_(\d+)_(\d+)", policy)
    assert m, policy
    return int(m[1]), int(m[2])


def b64_sha256(data):
    return base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    """(repaired wheel, its summary line) from tools/wheels.sh for this CPython;
    or the wheel QUBA_WHEEL names, built and repaired elsewhere (cibuildwheel's
    {wheel}), and no summary."""
    if os.environ.get("QUBA_WHEEL"):
        return pathlib.Path(os.environ["QUBA_WHEEL"]), None
    out = tmp_path_factory.mktemp("dist")
    proc = run([str(ROOT / "tools" / "wheels.sh"), "--out", str(out), "--require", REQUIRED, VERSION],
               env=clean_env())
    (whl,) = out.glob("*.whl")
    return whl, proc.stdout.splitlines()[-1]


@pytest.fixture(scope="module")
def wheel(built):
    return built[0]


def platform_tags(wheel):
    # name-version-python-abi-platform.whl; the platform part may list several
    python_tag, abi_tag, platforms = wheel.name.removesuffix(".whl").split("-")[2:5]
    assert (python_tag, abi_tag) == (TAG, TAG)
    return platforms.split(".")


def test_wheel_fits_an_old_manylinux_policy(built, record_property):
    wheel, summary = built
    show = run([sys.executable, "-m", "auditwheel", "show", "--json", str(wheel)], env=clean_env())
    show = json.loads(show.stdout)
    record_property("note", f"wheel for CPython {summary or wheel.name}")
    policy = show["overall_tag"]
    assert policy.startswith("manylinux_"), show
    assert glibc(policy) <= glibc(REQUIRED), f"{policy} is newer than {REQUIRED}: {show['versioned_symbols']}"
    assert show["external_libs"] == {}
    platforms = platform_tags(wheel)
    if summary is None:
        # the repairing tool's tags: a policy the wheel fits
        assert all(glibc(p) >= glibc(policy) for p in platforms), (platforms, policy)
        return
    # tagged with the oldest policy it fits, but none older than manylinux_2_17 (and that policy's alias)
    tagged = max(glibc(policy), glibc(REQUIRED))
    assert {glibc(p) for p in platforms} == {tagged}, platforms
    assert summary.split()[:3] == [VERSION, f"{TAG}-{TAG}-{'.'.join(platforms)}", "manylinux_%d_%d" % tagged]


def test_wheel_holds_the_modules_and_their_stubs_only(wheel):
    with zipfile.ZipFile(wheel) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}   # the repair adds directory entries
        meta = {n.rsplit("/", 1)[1]: z.read(n).decode() for n in names if ".dist-info/" in n}
        record = {row.split(",")[0]: row.split(",")[1:] for row in meta["RECORD"].splitlines()}
        data = {n: z.read(n) for n in names}
    # nothing grafted by the repair (no .libs), no file of the package itself
    assert {n for n in names if ".dist-info/" not in n} == PRODUCT_FILES
    metadata = meta["METADATA"].splitlines()
    assert [line for line in metadata if line.startswith("Requires-Python:")] == ["Requires-Python: >=3.12"]
    assert not [line for line in metadata if line.startswith("Requires-Dist:")]
    assert {line.rsplit(" :: ", 1)[1] for line in metadata
            if re.fullmatch(r"Classifier: Programming Language :: Python :: 3\.\d+", line)} == {
        "3.12", "3.13", "3.14", "3.15"}
    assert "Description-Content-Type: text/markdown" in metadata
    wheel_info = meta["WHEEL"].splitlines()
    assert "Root-Is-Purelib: false" in wheel_info
    assert {line for line in wheel_info if line.startswith("Tag:")} == {
        f"Tag: {TAG}-{TAG}-{p}" for p in platform_tags(wheel)}
    # the repair rewrote RECORD to match what it wrote
    assert set(record) == names
    for name, (digest, size) in record.items():
        if not name.endswith("/RECORD"):
            assert (digest, size) == (f"sha256={b64_sha256(data[name])}", str(len(data[name]))), name


# AT&T syntax: VEX and EVEX instructions (AVX, AVX2, FMA, AVX-512) start with a
# v (verr/verw are older); 256/512-bit and mask registers only exist there.
BEYOND_BASELINE = re.compile(r"^\s*[0-9a-f]+:\t(?:(?:cs|ds|data16|rep|lock|notrack) )*"
                             r"(v(?!err|erw)[a-z0-9]+\b.*|.*%(?:[yz]mm\d|k[0-7]\b).*)$", re.M)


def a64_beyond_baseline():
    """The audit's own A64 reading: its cases are held by tests/test_wheel_audit.py."""
    spec = importlib.util.spec_from_file_location("wheel_audit", ROOT / "tools" / "wheel_audit.py")
    audit = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(audit)
    return audit.beyond_baseline_aarch64


def test_wheel_uses_the_baseline_instruction_set(wheel, tmp_path):
    # a CPU without AVX (an ARMv8.0 one) must import the modules
    objdump = shutil.which("objdump")
    if objdump is None:
        pytest.skip("no objdump")
    with zipfile.ZipFile(wheel) as z:
        z.extractall(tmp_path)
    for name in PRODUCT:
        code = run([objdump, "-d", "--no-show-raw-insn", str(tmp_path / (name + SUFFIX))]).stdout
        assert "<PyInit_" in code, name
        if ARCH == "aarch64":
            beyond = a64_beyond_baseline()
            lines = [m[1] for m in re.finditer(r"^\s*[0-9a-f]+:\t(.*)$", code, re.M)]
            assert [ln for ln in lines if beyond(ln.split()[0], " ".join(ln.split()[1:]))][:5] == [], name
        else:
            assert BEYOND_BASELINE.findall(code)[:5] == [], name


def installed(wheel, tmp_path):
    """(python, site) of a clean venv holding the package and, through pip, the wheel."""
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
    return python, site


def test_wheel_installs_beside_the_package_without_touching_it(wheel, tmp_path):
    python, site = installed(wheel, tmp_path)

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


def test_installed_wheel_draws_on_real_raylib(wheel, tmp_path):
    # the binding's wheel of this machine's architecture, from the test venv
    python, site = installed(wheel, tmp_path)
    check = """
import pyray
import quba_ui.core.modules as md
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as qr

assert qr.__file__.startswith({site!r}), qr.__file__
assert md.rl is pyray
pyray.set_trace_log_level(pyray.TraceLogLevel.LOG_WARNING)
pyray.init_window(64, 64, "wheel")
assert pyray.is_window_ready()
qr.init_raylib_pointers(md.raylib_function_addresses())
dst, src = QbRenderTexture(QbVector2(8, 8)), QbRenderTexture(QbVector2(2, 2))
dst.fill((10, 20, 30, 255))
src.fill((255, 255, 255, 255))
dst.qbblit(src, QbVector2(0, 0), 0, True, QbRect(300, 1e10, -1, 255.9))   # (44, 0, 255, 255)
img = pyray.load_image_from_texture(dst.texture)
c = lambda x, y: tuple(getattr(pyray.get_image_color(img, x, y), k) for k in "rgba")
print(c(0, 7), c(7, 0))
pyray.unload_image(img)
dst.kill()
src.kill()
pyray.close_window()
""".format(site=str(site))
    out = run([str(python), "-c", check], env=sanitizer_env(), cwd=tmp_path).stdout.split("\n")
    # the blit lands at the top left, stored bottom-up: the last row of the image
    assert out[-2] == "(44, 0, 255, 255) (10, 20, 30, 255)", out
