"""tools/wheel_audit.py on small wheels of its own making: it refuses code
beyond baseline x86-64 (on aarch64: ARMv8.0-A), symbols newer than the policy required and libraries
outside the manylinux set, each with a message naming the culprit, and tags
what passes with the oldest policy it fits."""
import base64
import hashlib
import os
import platform
import re
import shutil
import subprocess
import sys
import zipfile

import pytest

from conftest import ROOT

pytestmark = pytest.mark.slow

AUDIT = ROOT / "tools" / "wheel_audit.py"
TAG = "cp%d%d" % sys.version_info[:2]
ARCH = platform.machine()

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
                         f"Tag: {TAG}-{TAG}-linux_{ARCH}\n".encode(),
    }
    record = "".join(
        f"{n},sha256={base64.urlsafe_b64encode(hashlib.sha256(d).digest()).rstrip(b'=').decode()},{len(d)}\n"
        for n, d in files.items()) + f"{dist}/RECORD,,\n"
    wheel = tmp_path / f"probe-1.0-{TAG}-{TAG}-linux_{ARCH}.whl"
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


ATOMIC_ADD = "int probe(int *p) { return __atomic_fetch_add(p, 1, __ATOMIC_SEQ_CST); }"
NEON = "#include <arm_neon.h>\n"

# (source, flags, what the message shows) per architecture: the probes need
# that architecture's compiler options.
BEYOND = {
    "x86_64": ("baseline x86-64 (AVX/AVX2/FMA/AVX-512)", {
        "avx": (FLOAT_LOOP, "-O2 -fno-tree-vectorize -mavx", r"vmulss"),   # AVX on 128-bit registers: no %ymm
        "avx2": (FLOAT_LOOP, "-O3 -mavx2", r"%ymm"),
        "fma": (FLOAT_LOOP, "-O2 -fno-tree-vectorize -mfma -ffp-contract=fast", r"vfmadd"),
        "avx512": (FLOAT_LOOP, "-O3 -mavx512f -mprefer-vector-width=512", r"%zmm"),
    }),
    "aarch64": ("ARMv8.0-A", {
        "lse": (ATOMIC_ADD, "-O2 -march=armv8.1-a", r"ldaddal"),
        # libgcc's helpers hold LSE behind a run-time check the scan cannot see
        "outline-atomics": (ATOMIC_ADD, "-O2 -march=armv8-a -moutline-atomics", r"\b(?:cas|swp|ld[a-z]+a?l?)\w* "),
        "crc": ("unsigned probe(unsigned c, unsigned char b) { return __builtin_aarch64_crc32b(c, b); }",
                "-O2 -march=armv8-a+crc", r"crc32b"),
        "crypto": (NEON + "uint8x16_t probe(uint8x16_t a, uint8x16_t k) { return vaeseq_u8(a, k); }",
                   "-O2 -march=armv8-a+crypto", r"aese"),
        "fp16": ("_Float16 probe(_Float16 a, _Float16 b) { return a * b; }", "-O2 -march=armv8.2-a+fp16",
                 r"fmul h\d+"),
        "dotprod": (NEON + "int32x4_t probe(int32x4_t r, int8x16_t a, int8x16_t b) { return vdotq_s32(r, a, b); }",
                    "-O2 -march=armv8.2-a+dotprod", r"sdot"),
        "sve": (FLOAT_LOOP, "-O3 -march=armv8-a+sve", r"z\d+\.s"),
    }),
}
# 8.0 code the scan must let through: atomics inline (exclusive pairs), and
# pointer authentication and BTI in the hint space, no-ops on an 8.0 CPU.
WITHIN = {
    "x86_64": {"sse2": (FLOAT_LOOP, "-O3")},
    "aarch64": {
        "llsc-atomics": (ATOMIC_ADD, "-O2 -march=armv8-a -mno-outline-atomics"),
        "hint-space-pac-bti": ("int g(int); int probe(int x) { return g(x) + 1; }",
                               "-O2 -march=armv8-a -mbranch-protection=standard"),
        "neon-half-conversions": (NEON + "float32x4_t probe(float16x4_t h) { return vcvt_f32_f16(h); }",
                                  "-O2 -march=armv8-a"),
    },
}
BASELINE, PROBES = BEYOND.get(ARCH, ("", {}))


@pytest.mark.parametrize("probe", PROBES)
def test_refuses_instructions_beyond_baseline(tmp_path, probe):
    source, flags, instruction = PROBES[probe]
    proc, wheels = audit(tmp_path, compile_so(tmp_path, source, flags))
    assert proc.returncode == 1 and wheels == []
    assert "probe/probe.so has" in proc.stderr and f"beyond {BASELINE}, e.g." in proc.stderr
    assert re.search(instruction, proc.stderr), proc.stderr


@pytest.mark.parametrize("probe", WITHIN.get(ARCH, {}))
def test_passes_the_baseline(tmp_path, probe):
    source, flags = WITHIN[ARCH][probe]
    proc, wheels = audit(tmp_path, compile_so(tmp_path, source, flags))
    assert proc.returncode == 0, proc.stderr
    assert len(wheels) == 1


@pytest.mark.parametrize("source, lang, require, line", [
    # nothing but a weak __cxa_finalize: fits manylinux_2_5, tagged no older than manylinux_2_17
    ("int probe(int x) { return x + 1; }", "c", "manylinux_2_28",
     f"{TAG[2]}.{TAG[3:]}  {TAG}-{TAG}-manylinux2014_{ARCH}.manylinux_2_17_{ARCH}  manylinux_2_17"),
    # sized operator delete: CXXABI_1.3.9, newer than manylinux_2_17 allows
    ("void probe(int *p) { delete p; }", "c++", "manylinux_2_28",
     f"{TAG[2]}.{TAG[3:]}  {TAG}-{TAG}-manylinux_2_24_{ARCH}  manylinux_2_24  "
     "(not manylinux_2_17: _ZdlPvm@CXXABI_1.3.9)"),
    # closefrom came with glibc 2.34
    ("#define _GNU_SOURCE\n#include <unistd.h>\nvoid probe(void) { closefrom(3); }", "c", "manylinux_2_34",
     f"{TAG[2]}.{TAG[3:]}  {TAG}-{TAG}-manylinux_2_34_{ARCH}  manylinux_2_34  "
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
        f"wheel_audit: probe-1.0-{TAG}-{TAG}-linux_{ARCH}.whl: the oldest policy it fits is manylinux_2_34, "
        "newer than the required manylinux_2_28; manylinux_2_28 does not allow closefrom@GLIBC_2.34")


def test_refuses_a_library_outside_the_manylinux_set(tmp_path):
    helper = compile_so(tmp_path, "int helper(int x) { return x; }", "-O2", name="libqbhelper.so")
    so = compile_so(tmp_path, "int helper(int); int probe(int x) { return helper(x); }",
                    f"-O2 -L{tmp_path} -lqbhelper -Wl,-rpath,{tmp_path}")
    proc, wheels = audit(tmp_path, so)
    assert (proc.returncode, wheels) == (1, [])
    assert proc.stderr.strip() == (f"wheel_audit: probe-1.0-{TAG}-{TAG}-linux_{ARCH}.whl needs shared libraries "
                                   "outside the manylinux set: libqbhelper.so")


def test_refuses_an_unknown_policy(tmp_path):
    proc, wheels = audit(tmp_path, compile_so(tmp_path, "int probe(void) { return 0; }", "-O2"),
                         "manylinux_2_99")
    assert (proc.returncode, wheels) == (1, [])
    assert proc.stderr.startswith("wheel_audit: --require manylinux_2_99: not a manylinux policy (manylinux_2_5, ")
