"""tools/wheel_audit.py on small wheels of its own making: it refuses code
beyond baseline x86-64, symbols newer than the policy required and libraries
outside the manylinux set, each with a message naming the culprit, and tags
what passes with the oldest policy it fits."""
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

import pytest

from conftest import ROOT

pytestmark = pytest.mark.slow

AUDIT = ROOT / "tools" / "wheel_audit.py"
TAG = "cp%d%d" % sys.version_info[:2]

FLOAT_LOOP = """
void probe(float *restrict a, const float *restrict b, const float *restrict c, int n) {
    for (int i = 0; i < n; i++) a[i] = a[i] * b[i] + c[i];
}
"""


def tool_env():
    """The environment without the sanitizer runtime of a sanitizer run: the
    compiler and the audit's tools are not ours to check (gcc leaks by design)."""
    return {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")
            and not k.endswith("SAN_OPTIONS")}


def compile_so(tmp_path, source, flags, name="probe.so", lang="c"):
    compiler = shutil.which("gcc" if lang == "c" else "g++")
    if compiler is None:
        pytest.skip("no compiler")
    src = tmp_path / f"{name}.{lang}"
    src.write_text(source)
    so = tmp_path / name
    subprocess.run([compiler, "-shared", "-fPIC", "-o", str(so), str(src), *flags.split()], check=True,
                   env=tool_env())
    return so


def make_wheel(tmp_path, so):
    """A minimal platform wheel holding `so` as probe/probe.so."""
    dist = "probe-1.0.dist-info"
    files = {
        "probe/probe.so": so.read_bytes(),
        f"{dist}/METADATA": b"Metadata-Version: 2.1\nName: probe\nVersion: 1.0\n",
        f"{dist}/WHEEL": f"Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: false\n"
                         f"Tag: {TAG}-{TAG}-linux_x86_64\n".encode(),
    }
    record = "".join(
        f"{n},sha256={base64.urlsafe_b64encode(hashlib.sha256(d).digest()).rstrip(b'=').decode()},{len(d)}\n"
        for n, d in files.items()) + f"{dist}/RECORD,,\n"
    wheel = tmp_path / f"probe-1.0-{TAG}-{TAG}-linux_x86_64.whl"
    with zipfile.ZipFile(wheel, "w") as z:
        for n, d in files.items():
            z.writestr(n, d)
        z.writestr(f"{dist}/RECORD", record)
    return wheel


def audit(tmp_path, so, require="manylinux_2_28"):
    out = tmp_path / "out"
    proc = subprocess.run([sys.executable, str(AUDIT), "--out", str(out), "--require", require,
                           str(make_wheel(tmp_path, so))],
                          capture_output=True, text=True, timeout=120, env=tool_env())
    return proc, sorted(p.name for p in out.glob("*.whl"))


@pytest.mark.parametrize("flags, instruction", [
    ("-O2 -fno-tree-vectorize -mavx", "vmulss"),        # AVX on 128-bit registers: no %ymm in sight
    ("-O3 -mavx2", "%ymm"),
    ("-O2 -fno-tree-vectorize -mfma -ffp-contract=fast", "vfmadd"),
    ("-O3 -mavx512f -mprefer-vector-width=512", "%zmm"),
], ids=["avx", "avx2", "fma", "avx512"])
def test_refuses_instructions_beyond_baseline(tmp_path, flags, instruction):
    proc, wheels = audit(tmp_path, compile_so(tmp_path, FLOAT_LOOP, flags))
    assert proc.returncode == 1 and wheels == []
    assert "probe/probe.so has" in proc.stderr and "beyond baseline x86-64" in proc.stderr
    assert instruction in proc.stderr, proc.stderr


@pytest.mark.parametrize("source, lang, require, line", [
    # nothing but a weak __cxa_finalize: fits manylinux_2_5, tagged no older than manylinux_2_17
    ("int probe(int x) { return x + 1; }", "c", "manylinux_2_28",
     f"{TAG[2]}.{TAG[3:]}  {TAG}-{TAG}-manylinux2014_x86_64.manylinux_2_17_x86_64  manylinux_2_17"),
    # sized operator delete: CXXABI_1.3.9, newer than manylinux_2_17 allows
    ("void probe(int *p) { delete p; }", "c++", "manylinux_2_28",
     f"{TAG[2]}.{TAG[3:]}  {TAG}-{TAG}-manylinux_2_24_x86_64  manylinux_2_24  "
     "(not manylinux_2_17: _ZdlPvm@CXXABI_1.3.9)"),
    # closefrom came with glibc 2.34
    ("#define _GNU_SOURCE\n#include <unistd.h>\nvoid probe(void) { closefrom(3); }", "c", "manylinux_2_34",
     f"{TAG[2]}.{TAG[3:]}  {TAG}-{TAG}-manylinux_2_34_x86_64  manylinux_2_34  "
     "(not manylinux_2_17: closefrom@GLIBC_2.34)"),
], ids=["plain-c", "sized-delete", "glibc-2.34"])
def test_tags_with_the_oldest_policy(tmp_path, source, lang, require, line):
    proc, wheels = audit(tmp_path, compile_so(tmp_path, source, "-O2", lang=lang), require)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.splitlines() == [line]
    (wheel,) = wheels
    assert wheel == f"probe-1.0-{line.split()[1]}.whl"


def test_refuses_a_policy_newer_than_required(tmp_path):
    source = "#define _GNU_SOURCE\n#include <unistd.h>\nvoid probe(void) { closefrom(3); }"
    proc, wheels = audit(tmp_path, compile_so(tmp_path, source, "-O2"))
    assert (proc.returncode, wheels, proc.stdout) == (1, [], "")
    assert proc.stderr.strip() == (
        f"wheel_audit: probe-1.0-{TAG}-{TAG}-linux_x86_64.whl: the oldest policy it fits is manylinux_2_34, "
        "newer than the required manylinux_2_28; manylinux_2_28 does not allow closefrom@GLIBC_2.34")


def test_refuses_a_library_outside_the_manylinux_set(tmp_path):
    helper = compile_so(tmp_path, "int helper(int x) { return x; }", "-O2", name="libqbhelper.so")
    so = compile_so(tmp_path, "int helper(int); int probe(int x) { return helper(x); }",
                    f"-O2 -L{tmp_path} -lqbhelper -Wl,-rpath,{tmp_path}")
    proc, wheels = audit(tmp_path, so)
    assert (proc.returncode, wheels) == (1, [])
    assert proc.stderr.strip() == (f"wheel_audit: probe-1.0-{TAG}-{TAG}-linux_x86_64.whl needs shared libraries "
                                   "outside the manylinux set: libqbhelper.so")


def test_refuses_an_unknown_policy(tmp_path):
    proc, wheels = audit(tmp_path, compile_so(tmp_path, "int probe(void) { return 0; }", "-O2"),
                         "manylinux_2_99")
    assert (proc.returncode, wheels) == (1, [])
    assert proc.stderr.startswith("wheel_audit: --require manylinux_2_99: not a manylinux policy (manylinux_2_5, ")
