"""The error and success paths the fuzzer reaches, as replayable calls.

A path is the outcome of a call: the class of the exception and the modules'
traceback entries it passed, or the type of the returned value. ``paths``
fuzzes a target and keeps the first example of every path; ``replay`` turns
one example into an operation that repeats exactly that call.
"""
from __future__ import annotations

from . import runner


def paths(target, seed="paths", examples=400, limit=None):
    """[(path, example index)] of a target, most frequent paths first."""
    stats = runner.fuzz_target(target, seed, examples, check_refs=False)
    found = sorted(stats.signatures.items(), key=lambda kv: -kv[1][0])
    out = [(sig, first) for sig, (count, first) in found]
    return out[:limit] if limit else out


def replay(target, seed, index):
    """(op, tracked objects): op() repeats call ``index`` with the same objects."""
    call = runner.make_call(target, seed, index)
    track = [call.subject, *call.args, *call.kwargs.values()]
    if call.wrong_self is not None:
        track.append(call.wrong_self)
    track = [o for o in track if o is not None]

    def op():
        return runner.run_call(call)
    return op, track


def leaking_paths(target, seed="paths", examples=400, runs=150):
    """Leak reports (leakcheck) of every path of a target that grows."""
    return _leaking_paths(target, seed, examples, runs)


def _leaking_paths(target, seed, examples, runs):
    import leakcheck
    bad = []
    for sig, index in paths(target, seed, examples):
        op, track = replay(target, seed, index)
        # A path that ends in RecursionError runs the whole native recursion on
        # every call (to the recursion limit, each level with a traceback
        # entry): a fifth of the calls still shows one reference or object
        # kept per call.
        n = runs // 5 if sig.startswith("RecursionError") else runs
        rep = leakcheck.check(op, track=track, runs=n, warmup=min(50, n),
                              label=f"{target.name} {sig} (example {index})")
        del op, track
        if rep.leaks:
            bad.append(str(rep))
    return bad
