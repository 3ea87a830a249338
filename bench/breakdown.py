"""Where the instructions of a call go. Each statement runs N and 2N times
under callgrind, as in bench/run.py, on the profile build (the release
flags with debug information); its instructions per call, net of the empty
loop, are grouped by the source file they were written in (inlined code by
its own file) and the object they ran in.

    tools/bench.sh breakdown [STATEMENT ...]

Without statements: the three blits and draw_texture_rec over the binding's
records, and their limits. Names are those of bench/cases.py's set-up.
"""
from __future__ import annotations

import collections
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from run import callgrind_dumps, counted, make_env, prepared  # noqa: E402

DEFAULT = [
    "btarget.fast_blit(bsource, (3, 4))",
    "qbbench.limit_fast_blit(btarget, bsource, (3, 4), white)",
    "btarget.blit(bsource, (3, 4))",
    "qbbench.limit_blit(btarget, bsource, (3, 4), white)",
    "btarget.qbblit(bsource, qpos)",
    "qbbench.limit_qbblit(btarget, bsource, qpos, qbase)",
    "qr.draw_texture_rec(tex, src_i, pos_i, col_i)",
    "qbbench.limit_draw_texture_rec(tex, src_i, pos_i, col_i)",
]
N = 1000


def inner(stmts: list[str]) -> None:
    import qbbench

    ns = make_env()
    for i, stmt in enumerate(["pass", *stmts]):
        loop = prepared(stmt, ns, 50)
        for mult in (1, 2):
            counted(qbbench, loop, N * mult, f"s{i}x{mult}")


def costs(text: str) -> tuple[str, collections.Counter]:
    """(label, self instructions by (object, source file)) of one callgrind dump."""
    names: dict[tuple[str, str], str] = {}
    out: collections.Counter = collections.Counter()
    label, ob, fl, fi = "", "", "", ""
    skip_next = False

    def name(kind: str, value: str) -> str:
        m = re.match(r"\((\d+)\)(?: (.*))?", value)
        if not m:
            return value
        if m.group(2) is not None:
            names[(kind, m.group(1))] = m.group(2)
        return names.get((kind, m.group(1)), value)

    for line in text.splitlines():
        if line.startswith("desc: Trigger: Client Request: "):
            label = line.split(": ")[-1]
        elif line.startswith("ob="):
            ob = name("ob", line[3:])
        elif line.startswith("fl="):
            fl = fi = name("fl", line[3:])
        elif line.startswith(("fi=", "fe=")):
            fi = name("fl", line[3:])
        elif line.startswith("fn="):
            fi = fl
        elif line.startswith(("cob=", "cfi=", "cfl=")):
            name("ob" if line.startswith("cob") else "fl", line[4:])
        elif line.startswith("cfn="):
            pass
        elif line.startswith("calls="):
            skip_next = True
        elif re.match(r"^[+-]?\d+ \d+", line) or re.match(r"^\* \d+", line):
            if skip_next:
                skip_next = False
                continue
            out[(os.path.basename(ob), fi)] += int(line.split()[1])
    return label, out


def group(ob: str, src: str) -> str:
    base = os.path.basename(src)
    if ob.startswith(("libpython", "python")):
        return f"interpreter: {base}"
    return f"{ob.split('.')[0]}: {base}"


def main() -> int:
    if len(sys.argv) > 1 and sys.argv[1] == "--inner":
        inner(sys.argv[2:])
        return 0
    stmts = sys.argv[1:] or DEFAULT
    dumps = {}
    for text in callgrind_dumps(__file__, "--inner", *stmts):
        label, c = costs(text)
        if label:
            dumps[label] = c

    def per_call(i: int) -> collections.Counter:
        a, b = dumps[f"s{i}x1"], dumps[f"s{i}x2"]
        return collections.Counter({k: (b[k] - a[k]) / N for k in set(a) | set(b)})

    empty = per_call(0)
    for i, stmt in enumerate(stmts, 1):
        net = per_call(i)
        groups: collections.Counter = collections.Counter()
        for (ob, src), v in net.items():
            groups[group(ob, src)] += v - empty.get((ob, src), 0)
        print(f"\n{stmt}: {sum(groups.values()):.0f} instructions per call")
        for g, v in sorted(groups.items(), key=lambda kv: -kv[1]):
            if abs(v) >= 0.5:
                print(f"  {v:7.1f}  {g}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
