"""Calls targets with generated arguments and checks what may happen.

Allowed outcomes of a call: a return value, an Exception, or the fuzzer's own
BaseException ``Halt`` coming back out.  Checked besides:

- a SystemError (a native function that returned a result with an exception
  pending, or failed without one) is a fault unless the target documents it;
- a call that raised must have left no draw, clear or uniform entry in the
  recording raylib's log (for the bridge: no raylib call at all), unless the
  target is documented to call raylib and then raise;
- after all calls of a target, the reference counts of objects the modules
  hold for their whole life (default colours, the binding, the enumeration)
  are back where they started.

Every call is replayable: example ``i`` of target ``t`` under seed ``s`` draws
everything from ``random.Random(f"{s}:{t}:{i}")``.
"""
from __future__ import annotations

import builtins
import gc
import random
import sys
import warnings
from collections import Counter
from dataclasses import dataclass, field

from . import pool
from .pool import ENV

DRAWS = {"DrawTextureRec", "DrawTexturePro", "ClearBackground", "SetShaderValue", "SetShaderValueV"}

_ready = False
ADDRS = {}
_pristine = []   # (namespace dict, name, value or _MISSING)
_MISSING = object()


class FakeDisplay:
    """quba_state.window.display: logs fast_blit_pro calls into the recorder."""

    def fast_blit_pro(self, texture, dest, flip, color):
        import rlrec
        rlrec.note("FastBlitPro", int(bool(flip)), 0)
        return texture.width


def _fuzz_rl_class(base=None):
    import rlrec
    from raylib import ffi

    class FuzzRl(base or rlrec.RecordingRl):
        """The recording binding plus what QbShader.create_from_code reads."""

        ffi = None

        def load_shader_from_memory(self, vs, fs):
            rlrec.note("LoadShaderFromMemory", 0, 0)
            return pool.Attrs(id=3, locs=self.ffi.NULL)

    FuzzRl.ffi = ffi
    return FuzzRl


def setup():
    """Imports the modules, puts the recording raylib and binding in place and
    fills pool.ENV. Idempotent."""
    global _ready
    if _ready:
        return
    import rlrec
    import quba_ui.core.modules as modules
    import quba_ui.core.state as state
    import quba_ui.core.enums as enums
    import quba_ui.presentation.color as color
    from quba_ui.fast.qbvector2.qbvector2 import QbVector2
    from quba_ui.fast.qbrect.qbrect import QbRect
    from quba_ui.fast.qbshader.qbshader import QbShader
    from quba_ui.fast.raylib import quba_raylib as bridge

    e = ENV
    e.modules, e.state, e.enums, e.color, e.bridge = modules, state, enums, color, bridge
    e.QbVector2, e.QbRect, e.QbShader = QbVector2, QbRect, QbShader
    e.rl = _fuzz_rl_class()()
    modules.rl = e.rl
    state.quba_state.window.display = FakeDisplay()
    try:
        from quba_ui.fast.qbrendertex import qb_render_tex as rtex
        e.rtex, e.QbRenderTexture = rtex, rtex.QbRenderTexture
    except ImportError:
        pass
    try:
        from quba_ui.fast.qubacache import qubacache as cache
        e.cache, e.Cache, e.CacheType = cache, cache.Cache, enums.CacheType
    except ImportError:
        pass
    ADDRS.update(rlrec.addresses())
    bridge.init_raylib_pointers(ADDRS)
    names = {
        e.bridge: ["_base_color_qbvec_ez"],
        e.rtex: ["md", "Color", "quba_state", "Annotations", "QbRenderTexture", "__pyx_unpickle_QbRenderTexture"],
        e.cache: ["CacheType", "Cache", "__pyx_unpickle_Cache"],
        e.modules: ["rl"],
        builtins: ["_base_color_qbvec_ez", "md", "CacheType", "quba_state", "Color"],
    }
    for mod, keys in names.items():
        if mod is None:
            continue
        ns = vars(mod)
        for k in keys:
            _pristine.append((ns, k, ns.get(k, _MISSING)))
    _ready = True


def use_quiet_binding():
    """Puts in place a binding whose own bookkeeping does not grow with every
    render target (for leak checks); returns the one it replaced."""
    import leakcheck
    setup()
    old = ENV.rl
    ENV.rl = _fuzz_rl_class(type(leakcheck.quiet_rl()))()
    ENV.modules.rl = ENV.rl
    for i, (ns, k, v) in enumerate(_pristine):
        if ns is vars(ENV.modules) and k == "rl":
            _pristine[i] = (ns, k, ENV.rl)
    return old


def restore_globals():
    for ns, k, v in _pristine:
        if v is _MISSING:
            if k in ns:
                del ns[k]
        elif ns.get(k, _MISSING) is not v:
            ns[k] = v


def sentinels():
    """Objects the modules hold for their whole life, by name."""
    e = ENV
    out = {"bridge._base_color_qbvec_ez": e.bridge._base_color_qbvec_ez, "Color.White": e.color.Color.White,
           "md.rl": e.rl, "quba_state": e.state.quba_state}
    if e.CacheType is not None:
        out["CacheType"] = e.CacheType
        out["CacheType member"] = next(iter(e.CacheType))
    return out


# ---- one call ------------------------------------------------------------------------------

@dataclass
class Call:
    target: object
    index: int
    subject: object
    args: list
    kwargs: dict
    wrong_self: object = None
    warnings_error: bool = False
    run: object = None

    def describe(self):
        def r(v):
            try:
                s = repr(v)
            except BaseException as exc:  # noqa: BLE001 - a hostile repr
                s = f"<repr raised {type(exc).__name__}>"
            return s if len(s) < 200 else s[:200] + "..."
        parts = [r(a) for a in self.args] + [f"{k}={r(v)}" for k, v in self.kwargs.items()]
        who = f"self={r(self.subject)} " if self.subject is not None else ""
        if self.wrong_self is not None:
            who = f"wrong self={r(self.wrong_self)} "
        return f"{self.target.name}: {who}({', '.join(parts)}) warnings={'error' if self.warnings_error else 'ignore'}"


def _arity_variation(rng, target, args):
    params = target.params
    kwargs = {}
    r = rng.random()
    if r < 0.3 and params:
        k = rng.randint(0, len(args))
        kwargs = {p.name: v for p, v in zip(params[k:], args[k:])}
        args = args[:k]
    elif r < 0.38:
        args = args[:rng.randint(0, max(len(args) - 1, 0))]
    elif r < 0.44:
        args = args + [pool.hostile(rng) for _ in range(rng.randint(1, 2))]
    elif r < 0.47:
        kwargs = {rng.choice(["nope", "self", "Texture", "x"]): 1}
    elif r < 0.5 and params:
        kwargs = {params[0].name: args[0] if args else None}
    elif r < 0.6:
        # leave defaulted parameters out
        while args and len(args) > target.required and params[len(args) - 1].default:
            args = args[:-1]
    return args, kwargs


def make_call(target, seed, index):
    # Building values may itself run a hostile hook (a set of hostile keys):
    # such a draw is replaced by the next one, deterministically.
    for attempt in range(20):
        rng = random.Random(f"{seed}:{target.name}:{index}" + (f":{attempt}" if attempt else ""))
        # a third of the calls well-formed, the rest more and more hostile
        pool.LEVEL = rng.choice([0.0, 0.0, 0.5, 1.0, 1.0, 2.0])
        try:
            subject = target.subject(rng) if target.subject else None
            args = [p.gen(rng) for p in target.params]
            break
        except BaseException:  # noqa: BLE001
            restore_globals()
    else:
        raise RuntimeError(f"no arguments could be built for {target.name} #{index}")
    kwargs = {}
    wrong = None
    if target.form in ("function", "method", "static") and rng.random() < 0.5:
        args, kwargs = _arity_variation(rng, target, args)
    if target.cls is not None and rng.random() < 0.05:
        wrong = pool.hostile(rng)
        if wrong is None:
            wrong = 0
    call = Call(target, index, subject, args, kwargs, wrong, rng.random() < 0.2)
    if target.pre is not None:
        call.run = lambda: (target.pre(rng), _invoke(call))[1]
    else:
        call.run = lambda: _invoke(call)
    return call


def _descriptor(cls, attr):
    for klass in cls.__mro__:
        if attr in vars(klass):
            return vars(klass)[attr]
    raise AttributeError(attr)


def _invoke(c):
    t, a, k = c.target, c.args, c.kwargs
    if t.form == "function" or t.form == "static":
        return t.fn(*a, **k)
    if t.form == "op":
        return t.fn(c.subject, *a)
    if c.wrong_self is not None:
        cls = t.cls()
        if t.form == "method":
            return getattr(cls, t.attr)(c.wrong_self, *a, **k)
        d = _descriptor(cls, t.attr)
        if t.form == "get":
            return d.__get__(c.wrong_self, cls)
        if t.form == "set":
            return d.__set__(c.wrong_self, a[0] if a else None)
        return d.__delete__(c.wrong_self)
    if t.form == "method":
        return getattr(c.subject, t.attr)(*a, **k)
    if t.form == "get":
        return getattr(c.subject, t.attr)
    if t.form == "set":
        return setattr(c.subject, t.attr, a[0] if a else None)
    if t.form == "del":
        return delattr(c.subject, t.attr)
    raise ValueError(t.form)


def signature(exc):
    """Exception class and the modules' traceback entries: one error path."""
    names = []
    tb = exc.__traceback__
    while tb is not None:
        n = tb.tb_frame.f_code.co_name
        if n.startswith(("quba_ui.", "init ")):
            names.append(n.rsplit(".", 1)[-1])
        tb = tb.tb_next
    return f"{type(exc).__name__}<{'/'.join(names)}>"


@dataclass
class Result:
    outcome: str         # returned, raised, halted
    sig: str
    violations: list = field(default_factory=list)


def run_call(call):
    """Runs one prepared call and returns what happened and what it broke."""
    import rlrec
    t = call.target
    ENV.subject = call.subject
    rlrec.clear_log()
    violations = []
    with warnings.catch_warnings():
        warnings.simplefilter("error" if call.warnings_error else "ignore")
        try:
            res = call.run()
            outcome, sig = "returned", f"-> {type(res).__name__}"
            del res
        except pool.Halt as exc:
            outcome, sig = "halted", signature(exc)
        except Exception as exc:  # noqa: BLE001 - any Exception is an allowed outcome
            outcome, sig = "raised", signature(exc)
            if isinstance(exc, SystemError) and not t.allowed_system_error:
                violations.append(f"SystemError: {exc}")
        except BaseException as exc:  # noqa: BLE001
            outcome, sig = "escaped", signature(exc)
            violations.append(f"unexpected {type(exc).__name__}: {exc}")
    if outcome != "returned" and rlrec.count():
        names = [c.name for c in rlrec.calls()]
        bad = [n for n in names if (n in rlrec.RAYLIB_NAMES if t.group == "bridge" else n in DRAWS)]
        if t.raylib_before_raise and t.group == "bridge":
            bad = bad[1:] if bad == ["SetShaderValue"] else bad
        elif t.raylib_before_raise:
            bad = []
        if bad:
            violations.append(f"raised after raylib calls {bad}")
    restore_globals()
    ENV.subject = None
    if t.restores_pointers:
        ENV.bridge.init_raylib_pointers(ADDRS)
    return Result(outcome, sig, violations)


# ---- many calls --------------------------------------------------------------------------

@dataclass
class Stats:
    target: str
    calls: int = 0
    outcomes: Counter = field(default_factory=Counter)
    signatures: dict = field(default_factory=dict)   # sig -> [count, first index]
    violations: list = field(default_factory=list)
    unraisable: Counter = field(default_factory=Counter)

    def as_dict(self):
        return {"target": self.target, "calls": self.calls, "outcomes": dict(self.outcomes),
                "signatures": self.signatures, "violations": self.violations,
                "unraisable": dict(self.unraisable)}


def fuzz_target(target, seed, examples, progress=None, check_refs=True):
    setup()
    stats = Stats(target.name)
    gc.collect()
    before = {k: sys.getrefcount(v) for k, v in sentinels().items()} if check_refs else {}
    old_hook = sys.unraisablehook

    def hook(u):
        stats.unraisable[f"{type(u.exc_value).__name__}: {u.err_msg or ''}"[:160]] += 1
    sys.unraisablehook = hook
    try:
        for i in range(examples):
            if progress is not None:
                progress(target.name, i)
            call = make_call(target, seed, i)
            res = run_call(call)
            stats.calls += 1
            stats.outcomes[res.outcome] += 1
            entry = stats.signatures.setdefault(res.sig, [0, i])
            entry[0] += 1
            for v in res.violations:
                if len(stats.violations) < 20:
                    stats.violations.append({"index": i, "fault": v, "call": make_call(target, seed, i).describe()})
            del call, res
    finally:
        sys.unraisablehook = old_hook
    # Finalisers run by one collection (a loaded render texture in a cycle
    # unloads, and its error's frames become garbage) leave work for the next.
    for _ in range(4):
        if not gc.collect():
            break
    if check_refs:
        after = {k: sys.getrefcount(v) for k, v in sentinels().items()}
        for k in before:
            if after[k] != before[k]:
                stats.violations.append({"index": -1, "fault": f"reference count of {k} went from {before[k]} "
                                         f"to {after[k]}", "call": target.name})
    return stats
