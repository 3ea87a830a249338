"""Fuzzes targets in this process and prints one JSON line per target.

    python -m fuzz.worker --group bridge --examples 300 --seed 1 [--progress FILE]
    python -m fuzz.worker --target "QbRenderTexture.blit" --examples 5000
    python -m fuzz.worker --target "Cache.get" --seed 1 --replay 123   # one call, shown

Run with the package tree and tests/ on PYTHONPATH (tools/fuzz.sh does).  With
--progress, the target and example index are written to FILE before every
call, so that a crash of the interpreter names the call that caused it.
"""
from __future__ import annotations

import argparse
import faulthandler
import json
import os
import sys


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--group", action="append", default=[])
    ap.add_argument("--target", action="append", default=[])
    ap.add_argument("--examples", type=int, default=int(os.environ.get("QUBA_FUZZ_EXAMPLES", "200")))
    ap.add_argument("--seed", default=os.environ.get("QUBA_FUZZ_SEED", "20261216"))
    ap.add_argument("--progress")
    ap.add_argument("--replay", type=int)
    ap.add_argument("--list", action="store_true")
    opts = ap.parse_args(argv)

    faulthandler.enable()
    return _run(opts)


def _run(opts):
    from . import runner, surface
    runner.setup()
    chosen = []
    for t in surface.targets():
        if (not opts.group and not opts.target) or t.group in opts.group or t.name in opts.target:
            chosen.append(t)
    if opts.list:
        for t in chosen:
            print(f"{t.group}\t{t.name}\t{t.form}\t{len(t.params)}")
        return 0
    if opts.replay is not None:
        for t in chosen:
            call = runner.make_call(t, opts.seed, opts.replay)
            print(call.describe(), flush=True)
            res = runner.run_call(runner.make_call(t, opts.seed, opts.replay))
            print(res.outcome, res.sig, res.violations, flush=True)
        return 0

    fd = None
    if opts.progress:
        fd = os.open(opts.progress, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)

        def progress(name, i):
            os.pwrite(fd, f"{name}\t{i}\n".ljust(120).encode("utf-8", "replace"), 0)
    else:
        progress = None
    status = 0
    for t in chosen:
        stats = runner.fuzz_target(t, opts.seed, opts.examples, progress)
        if stats.violations:
            status = 1
        print(json.dumps(stats.as_dict()), flush=True)
    if fd is not None:
        os.pwrite(fd, b"done".ljust(120), 0)
        os.close(fd)
    return status


if __name__ == "__main__":
    sys.exit(main())
