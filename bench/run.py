"""Benchmark harness: every case in instructions per call and in time, each as
a ratio to its reference, all from one run.

- Instructions (callgrind): each statement runs N and 2N times between
  callgrind client requests, the cycle collector off; the difference divided
  by N, less the empty loop's, is the statement's count. Deterministic.
- Time (timeit): each repeat times the case, its reference and the empty loop
  (`pass`) in a shuffled order (seeded); the ratio is
  (case - empty) / (reference - empty) and the median over repeats is
  reported, with the median of (case - empty) per call in ns.
- Every bare name a statement uses is a local of its loop function (bound as
  a parameter default), so no global lookup of the statement's own names is
  counted; attribute and method loads (`qr.draw_texture_rec`, `cache.get`)
  belong to the call and stay.
- References that run real raylib (the binding's API-mode calls) are taken
  net of raylib's own work (cases.Net), so every column calls raylib as if
  it did nothing.
- Nothing is skipped: a set-up or statement that fails stops the run with a
  non-zero status, naming it. The peers built by bench/peers/build.py (its
  output directory in QB_BENCH_PEERS) must import; the one exception is a
  peer build.py recorded as not built on this CPython, whose cells say so.

    tools/bench.sh            # builds, then runs this
    tools/bench.sh --quick    # fewer repetitions
"""
from __future__ import annotations

import argparse
import ast
import gc
import glob
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import timeit
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from cases import CASES, PEER_COLUMNS, PEER_NAMES, PEER_SETUP, PEER_TABLE, SETUP, Net, parts, value  # noqa: E402

# written by bench/peers/build.py next to the peers it builds
NOT_BUILT = "not-built.json"
PYVER = "%d.%d" % sys.version_info[:2]


def fail(message: str) -> SystemExit:
    return SystemExit(f"bench: {message}")


def statements() -> list[str]:
    seen = {"pass": None}
    for c in CASES:
        seen.setdefault(c.stmt, None)
        for s in parts(c.ref):
            seen.setdefault(s, None)
    for row in PEER_TABLE:
        for cell in row[1:]:
            for s in parts(cell):
                seen.setdefault(s, None)
    return list(seen)


def unbuilt_peers() -> dict[str, str]:
    """Peer -> why bench/peers/build.py did not build it on this CPython."""
    out = os.environ.get("QB_BENCH_PEERS")
    if not out:
        raise fail("QB_BENCH_PEERS is not set: run through tools/bench.sh, which builds the peers "
                   "(bench/peers/build.py OUTDIR) and names their directory")
    path = os.path.join(out, NOT_BUILT)
    if not os.path.exists(path):
        raise fail(f"{path} is missing: bench/peers/build.py {out} has not run")
    with open(path) as f:
        return json.load(f)


def peer_of(stmt: str) -> str | None:
    names = {n.id for n in ast.walk(ast.parse(stmt)) if isinstance(n, ast.Name)}
    for peer, peer_names in PEER_NAMES.items():
        if names & set(peer_names):
            return peer
    return None


def make_env(peers=()) -> dict:
    """The set-up's namespace, with the given peers imported and set up."""
    ns: dict = {}
    exec(SETUP, ns)
    for peer in peers:
        exec(PEER_SETUP[peer], ns)
    return ns


def compile_loop(stmt: str, ns: dict):
    """A function running `stmt` n times, every bare name in it a local."""
    names = sorted({n.id for n in ast.walk(ast.parse(stmt)) if isinstance(n, ast.Name)})
    params = "".join(f", {n}={n}" for n in names)
    src = f"def _loop(_n{params}):\n    for _ in range(_n):\n        {stmt}\n"
    exec(compile(src, "<bench>", "exec"), ns)
    return ns.pop("_loop")


def prepared(stmt: str, ns: dict, warm: int):
    """compile_loop, run `warm` times: a statement that fails stops the run."""
    try:
        loop = compile_loop(stmt, ns)
        loop(warm)
    except Exception as e:
        traceback.print_exc()
        raise fail(f"statement {stmt!r} failed: {type(e).__name__}: {e}") from None
    return loop


def bench_env(unbuilt: dict[str, str]) -> dict:
    try:
        return make_env([p for p in PEER_NAMES if p not in unbuilt])
    except Exception as e:
        traceback.print_exc()
        raise fail(f"the set-up failed: {type(e).__name__}: {e}") from None


def measured(unbuilt: dict[str, str]) -> list[str]:
    return [s for s in statements() if peer_of(s) not in unbuilt]


def real_raylib_statements() -> list[str]:
    return [s for c in CASES if isinstance(c.ref, Net) for s in (c.ref.stmt, c.ref.real)]


def inner_check_raylib() -> None:
    ns = make_env()
    for stmt in dict.fromkeys(real_raylib_statements()):
        print(stmt, flush=True)
        compile_loop(stmt, ns)(2)


def check_raylib() -> None:
    """Real raylib's calls run once in a child first: a crash there (no window)
    is named instead of killing the run."""
    proc = subprocess.run([sys.executable, __file__, "--inner-check-raylib"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr)
        last = proc.stdout.strip().splitlines()[-1:] or ["the set-up"]
        raise fail(f"real raylib without a window: {last[0]!r} failed (exit status {proc.returncode})")


def inner_callgrind(n: int) -> None:
    import qbbench

    if not qbbench.HAVE_CALLGRIND:
        raise fail("qbbench was built without valgrind/callgrind.h: nothing would be counted")
    unbuilt = unbuilt_peers()
    ns = bench_env(unbuilt)
    for i, stmt in enumerate(measured(unbuilt)):
        loop = prepared(stmt, ns, 50)
        for mult in (1, 2):
            counted(qbbench, loop, n * mult, f"s{i}x{mult}")


def counted(qbbench, loop, n: int, label: str) -> None:
    """loop(n) between callgrind's client requests, the cycle collector off
    (as timeit has it): a collection that falls into one of the two runs
    would count as the statement's."""
    gc.collect()
    gc.disable()
    try:
        qbbench.cg_start()
        loop(n)
        qbbench.cg_stop(label)
    finally:
        gc.enable()


def callgrind_dumps(script: str, *args: str) -> list[str]:
    """The text of each dump callgrind writes running `script` with `args`,
    counting only between the script's client requests."""
    out_dir = tempfile.mkdtemp(prefix="qbbench-cg-")
    try:
        cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no",
               f"--callgrind-out-file={out_dir}/cg.out", sys.executable, script, *args]
        env = dict(os.environ, PYTHONMALLOC="malloc", PYTHONHASHSEED="0")
        proc = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if proc.returncode != 0:
            sys.stderr.write(proc.stderr)
            raise fail(f"the callgrind run failed (exit status {proc.returncode}); its output is above")
        dumps = []
        for path in glob.glob(f"{out_dir}/cg.out*"):
            with open(path) as f:
                dumps.append(f.read())
        return dumps
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)


def run_callgrind(n: int, unbuilt: dict[str, str]) -> dict[str, float]:
    """Instructions per call of each statement, net of the empty loop."""
    totals: dict[str, int] = {}
    for text in callgrind_dumps(__file__, "--inner-callgrind", str(n)):
        label = re.search(r"^desc: Trigger: Client Request: (\S+)", text, re.M)
        summary = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
        if label and summary:
            totals[label.group(1)] = int(summary.group(1))
    per_call = {}
    for i, stmt in enumerate(measured(unbuilt)):
        a, b = totals.get(f"s{i}x1"), totals.get(f"s{i}x2")
        if a is None or b is None:
            raise fail(f"callgrind wrote no count for {stmt!r}")
        per_call[stmt] = (b - a) / n
    empty = per_call.pop("pass")
    return {s: v - empty for s, v in per_call.items()}


def run_timing(repeats: int, number: int, unbuilt: dict[str, str]) -> dict[tuple, tuple[float, float]]:
    """(stmt, ref) -> (median of (case - empty) / (ref - empty), median ns per call of case - empty)."""
    ns = bench_env(unbuilt)
    rng = random.Random(0)
    loops: dict[str, object] = {}

    def loop(stmt):
        if stmt not in loops:
            loops[stmt] = prepared(stmt, ns, 10)
        return loops[stmt]

    results = {}
    for c in CASES:
        if peer_of(c.stmt) in unbuilt or any(peer_of(s) in unbuilt for s in parts(c.ref)):
            continue
        stmts = list(dict.fromkeys([c.stmt, *parts(c.ref), "pass"]))
        fns = {s: loop(s) for s in stmts}
        ratios, times = [], []
        for _ in range(repeats):
            order = stmts[:]
            rng.shuffle(order)
            t = {s: timeit.Timer(lambda f=fns[s]: f(number)).timeit(1) for s in order}
            empty = t["pass"]
            ratios.append((t[c.stmt] - empty) / (value(c.ref, t) - empty))
            times.append((t[c.stmt] - empty) / number * 1e9)
        results[(c.stmt, c.ref)] = (statistics.median(ratios), statistics.median(times))
    return results


def markdown(header, rows) -> list[str]:
    widths = [max(len(str(r[k])) for r in rows + [header]) for k in range(len(header))]
    lines = ["| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |",
             "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    return lines + ["| " + " | ".join(str(v).ljust(w) for v, w in zip(r, widths)) + " |" for r in rows]


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--inner-callgrind", type=int)
    ap.add_argument("--inner-check-raylib", action="store_true")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--markdown", help="also write the table to this file")
    args = ap.parse_args()
    if args.inner_callgrind:
        inner_callgrind(args.inner_callgrind)
        return 0
    if args.inner_check_raylib:
        inner_check_raylib()
        return 0
    if not shutil.which("valgrind"):
        raise fail("valgrind is not installed (tools/bench.sh installs it in the Debian root; "
                   "elsewhere: apt-get install valgrind)")
    import qbbench

    if not qbbench.HAVE_CALLGRIND:
        raise fail(f"{qbbench.__file__} was built without valgrind/callgrind.h (no counts would be taken): "
                   "install valgrind, then rebuild the release tree")
    unbuilt = unbuilt_peers()
    for peer, why in unbuilt.items():
        print(f"bench: peer {peer} not built on {PYVER}: {why}", file=sys.stderr)

    def not_built(*stmts) -> str | None:
        for s in stmts:
            peer = peer_of(s)
            if peer in unbuilt:
                return f"not built on {PYVER}: {unbuilt[peer]}"
        return None

    check_raylib()
    n = 500 if args.quick else 2000
    instr = run_callgrind(n, unbuilt)
    timing = run_timing(repeats=5 if args.quick else 21, number=2000 if args.quick else 20000, unbuilt=unbuilt)
    header = ("case", "measured against", "instructions per call", "instructions, case / reference",
              "ns per call", "time, case / reference", "target", "met")
    rows = []
    for c in CASES:
        missing = not_built(c.stmt, *parts(c.ref))
        if missing:
            rows.append((c.name, c.ref_name, missing, "", "", "", c.target_text, ""))
            continue
        i_case, i_ref = instr[c.stmt], value(c.ref, instr)
        t_ratio, t_ns = timing[(c.stmt, c.ref)]
        i_ratio = i_case / i_ref if i_ref else float("inf")
        met = c.check(i_case, i_ref, i_ratio, t_ratio)
        rows.append((c.name, c.ref_name, f"{i_case:.0f}", f"{i_ratio:.2f}x", f"{t_ns:.0f}", f"{t_ratio:.2f}x",
                     c.target_text, "-" if met is None else "yes" if met else "NO"))
    peers = []
    for label, *cells in PEER_TABLE:
        peers.append((label, *("-" if cell is None else not_built(*parts(cell)) or f"{value(cell, instr):,.0f}"
                               for cell in cells)))
    table = "\n".join(
        [f"CPython {PYVER}. Instructions and ns are the case's own per call, net of the empty loop; the ratios "
         "are case / reference (the \"measured against\" column), time ratios net of the empty loop too.", ""]
        + markdown(header, rows)
        + ["", "Instructions per call, side by side (net of the empty loop):", ""]
        + markdown(("call", *PEER_COLUMNS), peers))
    print(table)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(table + "\n")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
