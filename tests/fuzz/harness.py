"""Runs a fuzz group in a fresh interpreter, so that a crash fails one test
with the call that caused it instead of killing the test process."""
from __future__ import annotations

import json
import os
import subprocess
import sys
import tempfile

from conftest import PKG, ROOT

# The short run of the test suite; tools/fuzz.sh sets more.
EXAMPLES = int(os.environ.get("QUBA_FUZZ_EXAMPLES", "1500"))
SEED = os.environ.get("QUBA_FUZZ_SEED", "20261216")


def run_group(*selectors: str, examples: int = EXAMPLES, seed: str = SEED, timeout: int | None = None):
    """Fuzzes ``--group G`` / ``--target T`` selectors; returns the per-target
    results. Fails with the crashing call's replay command on a crash."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(PKG), str(ROOT / "tests")])
    env.setdefault("PYTHONFAULTHANDLER", "1")
    with tempfile.NamedTemporaryFile("r", suffix=".progress") as prog:
        cmd = [sys.executable, "-m", "fuzz.worker", "--examples", str(examples), "--seed", seed,
               "--progress", prog.name, *selectors]
        proc = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout or 900 + examples // 10)
        with open(prog.name) as f:
            last = f.read().strip()
    results = [json.loads(line) for line in proc.stdout.splitlines() if line.startswith("{")]
    if proc.returncode not in (0, 1) or (proc.returncode == 1 and not any(r["violations"] for r in results)):
        target, _, index = last.partition("\t")
        raise AssertionError(
            f"fuzz worker died (exit {proc.returncode}) in {target!r} example {index} (seed {seed});\n"
            f"replay: tools/fuzz.sh --replay {index} --seed {seed} --target {target!r}\n"
            f"{proc.stderr[-4000:]}")
    return results


def faults(results):
    """One line per violation, with the call and how to replay it."""
    out = []
    for r in results:
        for v in r["violations"]:
            out.append(f"{r['target']} #{v['index']}: {v['fault']}\n    {v['call']}")
    return out


def check_group(*selectors: str):
    results = run_group(*selectors)
    assert results, "no target was fuzzed"
    for r in results:
        assert r["calls"] == EXAMPLES, r["target"]
    found = faults(results)
    assert not found, f"seed {SEED}:\n" + "\n".join(found)
    return results
