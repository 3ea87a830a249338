"""Builds the benchmark's peers from PyPI packages (bench/requirements.txt):
a Cython 3 build and a nanobind build of the same calls, compiled with the
product's release flags (CMakePresets.json "release" and CMakeLists.txt: -O3,
link-time optimisation, NDEBUG, no semantic interposition, calls through the
GOT, hidden symbols; no -march).
Never part of the product.

A peer is rebuilt when its source, the flags or the package's version change.
OUTDIR/not-built.json records the peers that did not build ({} when both
did). A peer that fails to build stops the benchmark, except on the CPython
versions in MAY_FAIL (newer than the pinned packages promise to support):
there the failure is recorded with its reason, and bench/run.py's cells for
that peer say "not built on 3.X: <reason>".

    python bench/peers/build.py OUTDIR
"""
import json
import pathlib
import subprocess
import sys
import sysconfig

HERE = pathlib.Path(__file__).resolve().parent
FLAGS = ["-O3", "-flto=auto", "-fno-fat-lto-objects", "-DNDEBUG", "-fno-semantic-interposition", "-fno-plt",
         "-fvisibility=hidden", "-fPIC", "-shared"]
PYVER = "%d.%d" % sys.version_info[:2]
MAY_FAIL = {"3.15"}
NOT_BUILT = "not-built.json"


class BuildError(Exception):
    pass


def run(*cmd) -> None:
    proc = subprocess.run([str(c) for c in cmd], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if proc.returncode != 0:
        sys.stderr.write(proc.stdout)
        lines = [ln.strip() for ln in proc.stdout.splitlines() if ln.strip()]
        first_error = next((ln for ln in lines if "error" in ln.lower()), lines[-1] if lines else "")
        raise BuildError(f"{pathlib.Path(str(cmd[0])).name} failed: {first_error}"[:300])


def up_to_date(target: pathlib.Path, stamp: str, *sources: pathlib.Path) -> bool:
    """True when target exists, is newer than its sources and was built the same way."""
    record = target.with_name(target.name + ".how")
    return (target.exists() and record.exists() and record.read_text() == stamp
            and all(s.stat().st_mtime <= target.stat().st_mtime for s in sources))


def built(target: pathlib.Path, stamp: str) -> None:
    target.with_name(target.name + ".how").write_text(stamp)


def build_cython(out: pathlib.Path, include: str, suffix: str) -> None:
    import Cython

    target = out / f"cy_peer{suffix}"
    stamp = f"Cython {Cython.__version__} {' '.join(FLAGS)}"
    if up_to_date(target, stamp, HERE / "cy_peer.pyx"):
        return
    print(f"peers: building cy_peer with Cython {Cython.__version__}, {' '.join(FLAGS)}", file=sys.stderr)
    run(sys.executable, "-m", "cython", "-3", HERE / "cy_peer.pyx", "-o", out / "cy_peer.c")
    run("gcc", *FLAGS, f"-I{include}", out / "cy_peer.c", "-o", target)
    built(target, stamp)


def build_nanobind(out: pathlib.Path, include: str, suffix: str) -> None:
    import nanobind

    target = out / f"nb_peer{suffix}"
    stamp = f"nanobind {nanobind.__version__} {' '.join(FLAGS)}"
    if up_to_date(target, stamp, HERE / "nb_peer.cpp"):
        return
    print(f"peers: building nb_peer with nanobind {nanobind.__version__}, {' '.join(FLAGS)}", file=sys.stderr)
    root = pathlib.Path(nanobind.source_dir()).parent
    run("g++", "-std=c++17", *FLAGS, f"-I{include}", f"-I{nanobind.include_dir()}",
        f"-I{root / 'ext' / 'robin_map' / 'include'}", HERE / "nb_peer.cpp", root / "src" / "nb_combined.cpp",
        "-o", target)
    built(target, stamp)


def main(out: pathlib.Path) -> int:
    out.mkdir(parents=True, exist_ok=True)
    (out / NOT_BUILT).unlink(missing_ok=True)  # written again only when this run settles it
    include = sysconfig.get_paths()["include"]
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    not_built = {}
    for name, build in (("cy_peer", build_cython), ("nb_peer", build_nanobind)):
        try:
            build(out, include, suffix)
        except (BuildError, ImportError) as e:
            reason = f"{type(e).__name__}: {e}" if isinstance(e, ImportError) else str(e)
            if PYVER not in MAY_FAIL:
                print(f"peers: {name} did not build on CPython {PYVER}: {reason}", file=sys.stderr)
                return 1
            print(f"peers: {name} NOT BUILT on CPython {PYVER} (its benchmark cells say so): {reason}",
                  file=sys.stderr)
            (out / f"{name}{suffix}").unlink(missing_ok=True)
            not_built[name] = reason
    (out / NOT_BUILT).write_text(json.dumps(not_built, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    raise SystemExit(main(pathlib.Path(sys.argv[1])))
