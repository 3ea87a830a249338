"""Runs a fuzz group in a fresh interpreter, so that a crash fails one test
with the call that caused it instead of killing the test process."""
from __future__ import annotations

import json
import os
import subprocess
import sys
import tempfile

import pytest

from conftest import PKG, ROOT

# The short run of the test suite, per callable; tools/fuzz.sh sets more.
EXAMPLES = int(os.environ.get("QUBA_FUZZ_EXAMPLES", "1500"))
SEED = os.environ.get("QUBA_FUZZ_SEED", "20261216")
# The suite fuzzes a few callables per test (BATCH), a fixed number of calls
# each: seconds per test, far inside pytest's timeout however loaded the
# machine, and few enough interpreter starts to stay cheap on the sanitizer
# build. A worker that still runs after HANG seconds hangs; it is stopped
# before pytest's own timeout (pyproject.toml) so that the failure names the
# call it hung in.
BATCH = 6
HANG = 240


def run_group(*selectors: str, examples: int = EXAMPLES, seed: str = SEED, timeout: int | None = None):
    """Fuzzes ``--group G`` / ``--target T`` selectors; returns the per-target
    results. Fails with the crashing call's replay command on a crash."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(PKG), str(ROOT / "tests")])
    env.setdefault("PYTHONFAULTHANDLER", "1")
    with tempfile.NamedTemporaryFile("r", suffix=".progress") as prog:
        cmd = [sys.executable, "-m", "fuzz.worker", "--examples", str(examples), "--seed", seed,
               "--progress", prog.name, *selectors]
        try:
            proc = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout or HANG)
        except subprocess.TimeoutExpired as e:
            with open(prog.name) as f:
                target, _, index = f.read().strip().partition("\t")
            raise AssertionError(f"fuzz worker still running after {e.timeout} s in {target!r} example {index} "
                                 f"(seed {seed});\nreplay: tools/fuzz.sh --replay {index} --seed {seed} "
                                 f"--target {target!r}") from None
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


def batches(targets):
    """The names of `targets` (surface.Target) in runs of BATCH, for parametrize."""
    names = [t.name for t in targets]
    return [pytest.param(names[i:i + BATCH], id=" .. ".join(dict.fromkeys([names[i], names[i:i + BATCH][-1]])))
            for i in range(0, len(names), BATCH)]


def check_targets(names):
    """Fuzzes the named callables in one worker and fails with every violation found."""
    results = run_group(*(a for n in names for a in ("--target", n)))
    assert [r["target"] for r in results] == names
    for r in results:
        assert r["calls"] == EXAMPLES, r["target"]
    found = faults(results)
    assert not found, f"seed {SEED}:\n" + "\n".join(found)
    return results
