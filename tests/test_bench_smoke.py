"""The benchmark harness's cases all run (no timing here: speed is measured
by bench/run.py, not by tests)."""
import sys

from conftest import ROOT

sys.path.insert(0, str(ROOT / "bench"))

import breakdown  # noqa: E402
import run  # noqa: E402
from cases import CASES  # noqa: E402

PEERS = {"cy_peer", "nb_peer", "cy_cache", "nb_cache"}


def test_every_case_and_reference_runs(monkeypatch):
    import quba_ui.core.modules as md
    monkeypatch.setattr(md, "rl", md.rl)  # the setup installs a recording binding
    ns = run.make_env()
    try:
        for stmt in run.statements():
            if stmt.split(".")[0] in PEERS and stmt.split(".")[0] not in ns:
                continue  # built by tools/bench.sh only
            run.compile_loop(stmt, ns)(3)
    finally:
        ns["target"].__exit__(None, None, None)
    assert {c.stmt for c in CASES} <= set(run.statements())
    # what the breakdown shows by default is what the table measures
    assert set(breakdown.DEFAULT) <= set(run.statements())
