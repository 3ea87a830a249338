"""Benchmark harness: every case in instructions per call (callgrind; N and 2N
calls, the difference net of the empty loop) and in time (timeit; the median
of paired ratios, case and reference measured back to back), each as a ratio
to its reference, all from one run.

    tools/bench.sh            # builds, then runs this
    tools/bench.sh --quick    # fewer repetitions
"""
from __future__ import annotations

import argparse
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile
import timeit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from cases import CASES, PEER_TABLE, SETUP  # noqa: E402


def statements():
    seen = {"pass": None}
    for c in CASES:
        seen.setdefault(c.stmt, None)
        seen.setdefault(c.ref, None)
    for row in PEER_TABLE:
        for stmt in row[1:]:
            seen.setdefault(stmt, None)
    return list(seen)


def make_env():
    ns: dict = {}
    exec(SETUP, ns)
    return ns


def compile_loop(stmt: str, ns: dict):
    src = f"def _loop(_n):\n    for _ in range(_n):\n        {stmt}\n"
    code = compile(src, "<bench>", "exec")
    exec(code, ns)
    return ns["_loop"]


def inner_callgrind(n: int) -> None:
    import qbbench

    ns = make_env()
    for i, stmt in enumerate(statements()):
        try:
            loop = compile_loop(stmt, ns)
            loop(50)
        except Exception as e:  # a case whose module is not built: reported as n/a
            print(f"skip {stmt!r}: {type(e).__name__}: {e}", file=sys.stderr)
            continue
        for mult in (1, 2):
            qbbench.cg_start()
            loop(n * mult)
            qbbench.cg_stop(f"s{i}x{mult}")


def run_callgrind(n: int) -> dict[str, float]:
    """Instructions per call of each statement, net of the empty loop."""
    out_dir = tempfile.mkdtemp(prefix="qbbench-cg-")
    cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no",
           f"--callgrind-out-file={out_dir}/cg.out", sys.executable, __file__, "--inner-callgrind", str(n)]
    env = dict(os.environ, PYTHONMALLOC="malloc", PYTHONHASHSEED="0")
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    totals: dict[str, int] = {}
    for path in glob.glob(f"{out_dir}/cg.out*"):
        with open(path) as f:
            text = f.read()
        label = re.search(r"^desc: Trigger: Client Request: (\S+)", text, re.M)
        summary = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
        if label and summary:
            totals[label.group(1)] = int(summary.group(1))
    per_call = {}
    stmts = statements()
    for i, stmt in enumerate(stmts):
        a, b = totals.get(f"s{i}x1"), totals.get(f"s{i}x2")
        if a is not None and b is not None:
            per_call[stmt] = (b - a) / n
    empty = per_call.get("pass", 0.0)
    return {s: v - empty for s, v in per_call.items() if s != "pass"}


def run_timing(repeats: int, number: int) -> dict[tuple[str, str], tuple[float, float]]:
    """(stmt, ref) -> (median ratio stmt/ref, median ns per call of stmt)."""
    ns = make_env()
    results = {}
    for c in CASES:
        try:
            case = compile_loop(c.stmt, ns)
            ref = compile_loop(c.ref, ns)
            case(10)
            ref(10)
        except Exception:
            continue
        ratios, times = [], []
        for _ in range(repeats):
            t_case = timeit.timeit(lambda: case(number), number=1)
            t_ref = timeit.timeit(lambda: ref(number), number=1)
            ratios.append(t_case / t_ref)
            times.append(t_case / number * 1e9)
        results[(c.stmt, c.ref)] = (statistics.median(ratios), statistics.median(times))
    return results


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--inner-callgrind", type=int)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--markdown", help="also write the table to this file")
    args = ap.parse_args()
    if args.inner_callgrind:
        inner_callgrind(args.inner_callgrind)
        return 0
    n = 500 if args.quick else 2000
    instr = run_callgrind(n)
    timing = run_timing(repeats=5 if args.quick else 21, number=2000 if args.quick else 20000)
    rows = []
    header = ("case", "reference", "instr/call", "instr ratio", "ns/call", "time ratio", "target", "met")
    for c in CASES:
        i_case, i_ref = instr.get(c.stmt), instr.get(c.ref)
        t = timing.get((c.stmt, c.ref))
        if i_case is None or i_ref is None:
            rows.append((c.name, c.ref_name, "n/a", "", "", "", c.target_text, ""))
            continue
        i_ratio = i_case / i_ref if i_ref else float("inf")
        met = c.check(i_case, i_ref, i_ratio, t[0] if t else None)
        rows.append((c.name, c.ref_name, f"{i_case:.0f}", f"{i_ratio:.2f}x",
                     f"{t[1]:.0f}" if t else "", f"{t[0]:.2f}x" if t else "", c.target_text,
                     "-" if met is None else "yes" if met else "NO"))
    widths = [max(len(str(r[k])) for r in rows + [header]) for k in range(len(header))]
    lines = ["| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |",
             "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    lines += ["| " + " | ".join(str(v).ljust(w) for v, w in zip(r, widths)) + " |" for r in rows]
    peers = ["| call | this project | Cython 3 build | nanobind build | the raylib binding itself |",
             "|---|---|---|---|---|"]
    for label, *stmts in PEER_TABLE:
        cells = [f"{instr[s]:,.0f}" if s in instr else "n/a" for s in stmts]
        peers.append(f"| {label} | " + " | ".join(cells) + " |")
    table = "\n".join(lines) + "\n\nInstructions per call, side by side:\n\n" + "\n".join(peers)
    print(table)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(table + "\n")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
