"""Builds the benchmark's peers from PyPI packages (bench/requirements.txt):
a Cython 3 build and a nanobind build of the same calls, with the product's
optimisation flags. Never part of the product.

    python bench/peers/build.py OUTDIR
"""
import pathlib
import subprocess
import sys
import sysconfig

HERE = pathlib.Path(__file__).resolve().parent
FLAGS = ["-O2", "-DNDEBUG", "-fno-semantic-interposition", "-fPIC", "-shared"]


def stale(target: pathlib.Path, *sources: pathlib.Path) -> bool:
    return not target.exists() or any(s.stat().st_mtime > target.stat().st_mtime for s in sources)


def run(*cmd) -> None:
    subprocess.run([str(c) for c in cmd], check=True)


def main(out: pathlib.Path) -> None:
    out.mkdir(parents=True, exist_ok=True)
    include = sysconfig.get_paths()["include"]
    suffix = sysconfig.get_config_var("EXT_SUFFIX")

    cy = out / f"cy_peer{suffix}"
    if stale(cy, HERE / "cy_peer.pyx"):
        run(sys.executable, "-m", "cython", "-3", HERE / "cy_peer.pyx", "-o", out / "cy_peer.c")
        run("gcc", *FLAGS, f"-I{include}", out / "cy_peer.c", "-o", cy)

    import nanobind

    nb = out / f"nb_peer{suffix}"
    if stale(nb, HERE / "nb_peer.cpp"):
        root = pathlib.Path(nanobind.source_dir()).parent
        run("g++", "-std=c++17", "-fvisibility=hidden", *FLAGS, f"-I{include}", f"-I{nanobind.include_dir()}",
            f"-I{root / 'ext' / 'robin_map' / 'include'}", HERE / "nb_peer.cpp", root / "src" / "nb_combined.cpp",
            "-o", nb)


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
