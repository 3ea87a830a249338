"""Every Python-visible callable of the modules, with its parameters.

A Target names one callable and says how to call it: a module function, a
method of a subject built anew for every call, a property read / write /
delete, or an operation of the interpreter (copy, pickle, ``with``,
subscription) that reaches the class's slots.  Each parameter carries the
generator (tests/fuzz/pool.py) of the values it is given and whether it has a
default, which the runner uses to vary the number of arguments.
"""
from __future__ import annotations

import copy as _copy
import ctypes
import pickle
from dataclasses import dataclass, field
from typing import Callable

from . import pool
from .pool import ENV

GROUPS = ("bridge", "siblings", "rtex", "cache", "native")


@dataclass
class Param:
    name: str
    gen: Callable
    default: bool = False


@dataclass
class Target:
    group: str
    name: str
    form: str                       # function, method, static, get, set, del, op
    params: list = field(default_factory=list)
    attr: str = ""                  # method / property name on the subject
    fn: Callable = None             # function, static or op callable
    subject: Callable = None        # rng -> the object a method acts on
    cls: Callable = None            # () -> the class, for calls with a wrong self
    pre: Callable = None            # rng -> None, run before the call (sets odd module state)
    raylib_before_raise: bool = False  # documented to call raylib and then raise
    allowed_system_error: bool = False
    restores_pointers: bool = False

    @property
    def arity(self):
        return len(self.params)

    @property
    def required(self):
        return sum(1 for p in self.params if not p.default)


def P(name, gen, default=False):
    return Param(name, gen, default)


# ---- parameter generators (rng -> value) ---------------------------------------------

tex, tgt = pool.texture, pool.render_target
t2 = lambda rng: pool.tuple_of(rng, 2)  # noqa: E731
t4 = lambda rng: pool.tuple_of(rng, 4)  # noqa: E731
col = pool.color
num = pool.number
i32 = pool.int_param
flag = pool.bool_param
vec = pool.qbvec
rect = pool.qbrect
sh, qsh = pool.shader, pool.qbshader
loc = lambda rng: pool.maybe(rng, 0.1, lambda: rng.choice([-1, 0, 3, 2**31 - 1, 2.9]))  # noqa: E731
utype = lambda rng: pool.maybe(rng, 0.1, lambda: rng.choice([0, 1, 2, 3, 4, 5, 7, 8, -1, 2**31 - 1]))  # noqa
uvalue = lambda rng: pool.tuple_of(rng, rng.choice([1, 2, 3, 4, 5]))  # noqa: E731


def _bridge_fn(name):
    return lambda *a, **k: getattr(ENV.bridge, name)(*a, **k)


def _base_color_pre(rng):
    r = rng.random()
    if r < 0.6:
        return
    if r < 0.8:
        ENV.bridge._base_color_qbvec_ez = pool.qbrect(rng, 0.4) if rng.random() < 0.7 else None
    elif r < 0.9:
        del ENV.bridge._base_color_qbvec_ez
    else:
        import builtins
        builtins._base_color_qbvec_ez = pool.qbrect(rng, 0.3)
        del ENV.bridge._base_color_qbvec_ez


BRIDGE = [
    ("init_raylib_pointers", [P("pointers", pool.pointers)]),
    ("draw_texture_rec", [P("texture", tex), P("source_rec", t4), P("position", t2), P("color", col)]),
    ("draw_texture_rec_ez", [P("texture", tex), P("source_rec", t4), P("position", t2)]),
    ("draw_texture_vec", [P("texture", tex), P("position", t2), P("color", col), P("flip", flag)]),
    ("draw_texture_vec_ez", [P("texture", tex), P("position", t2), P("flip", flag)]),
    ("draw_texture_qbvec", [P("texture", tex), P("position", vec), P("color", rect), P("flip", flag)]),
    ("draw_texture_qbvec_ez", [P("texture", tex), P("position", vec), P("flip", flag)]),
    ("draw_texture_pro", [P("texture", tex), P("source_rec", t4), P("dest_rec", t4), P("origin", t2),
                          P("rotation", num), P("color", col)]),
    ("begin_blend_mode", [P("mode", i32)]),
    ("end_blend_mode", []),
    ("begin_texture_mode", [P("target", tgt)]),
    ("end_texture_mode", []),
    ("clear_background", [P("color", col)]),
    ("begin_shader_mode", [P("shader", sh)]),
    ("end_shader_mode", []),
    ("set_shader_value", [P("shader", sh), P("loc_index", loc), P("value", uvalue), P("uniform_type", utype)]),
    ("set_qbshader_value", [P("shader", qsh), P("loc_index", loc), P("value", uvalue),
                            P("uniform_type", utype)]),
    ("get_shader_location", [P("shader", sh), P("name", pool.name)]),
    ("get_qbshader_location", [P("shader", qsh), P("name", pool.name)]),
    ("set_shader_value_vec2_qbvec", [P("shader", sh), P("loc_index", loc), P("value", vec)]),
    ("set_shader_value_vec2_tuple", [P("shader", sh), P("loc_index", loc), P("value", t2)]),
    ("set_qbshader_value_vec2_qbvec", [P("shader", qsh), P("loc_index", loc), P("value", vec)]),
    ("set_qbshader_value_vec2_tuple", [P("shader", qsh), P("loc_index", loc), P("value", t2)]),
    ("set_shader_value_vec4_tuple", [P("shader", sh), P("loc_index", loc), P("value", t4)]),
    ("set_qbshader_value_vec4_tuple", [P("shader", qsh), P("loc_index", loc), P("value", t4)]),
    ("set_qbshader_value_vec4_v", [P("shader", qsh), P("loc_index", loc), P("values", pool.vec4_values)]),
    ("set_qbshader_value_float_v", [P("shader", qsh), P("loc_index", loc), P("values", pool.float_values)]),
    ("set_shader_value_float", [P("shader", sh), P("loc_index", loc), P("value", num)]),
    ("set_qbshader_value_float", [P("shader", qsh), P("loc_index", loc), P("value", num)]),
    ("set_qbshader_value_int", [P("shader", qsh), P("loc_index", loc), P("value", i32)]),
    ("begin_drawing", []),
    ("end_drawing", []),
]
# Documented to call raylib even when an item of the value tuple fails.
RAYLIB_THEN_RAISE = {"set_shader_value", "set_qbshader_value"}


def bridge_targets():
    out = []
    for name, params in BRIDGE:
        out.append(Target("bridge", name, "function", params, fn=_bridge_fn(name),
                          pre=_base_color_pre if name == "draw_texture_qbvec_ez" else None,
                          raylib_before_raise=name in RAYLIB_THEN_RAISE,
                          restores_pointers=name == "init_raylib_pointers"))
    return out


# ---- sibling stand-ins ------------------------------------------------------------------

def _vec_subject(rng):
    return ENV.QbVector2(rng.uniform(-1e6, 1e6), pool.number(rng, 0) if rng.random() < 0.2 else 1.0) \
        if rng.random() < 0.9 else pool._vec_sub()(1.0, 2.0)


def _rect_subject(rng):
    return ENV.QbRect(*[rng.choice([0.0, 1.5, -3.0, 1e30, float("nan"), float("inf")]) for _ in range(4)])


def _shader_subject(rng):
    return ENV.QbShader(rng.choice([0, 7, 2**32 - 1]), rng.choice([0, 64, 2**64 - 1]))


def _compare(subj, other, op):
    import operator
    return getattr(operator, op)(subj, other)


def _roundtrip(subj, proto=None):
    return pickle.loads(pickle.dumps(subj, proto if isinstance(proto, int) and 0 <= proto <= 5 else 2))


def _sibling_targets(cls_name, subject, fields, ctor_params, methods):
    cls = lambda: getattr(ENV, cls_name)  # noqa: E731
    group = "siblings"
    out = [Target(group, f"{cls_name}()", "function", ctor_params,
                  fn=lambda *a, **k: getattr(ENV, cls_name)(*a, **k)),
           Target(group, f"{cls_name}.__new__", "function", [P("cls", lambda rng: pool.class_param(
               rng, getattr(ENV, cls_name)))], fn=lambda *a, **k: getattr(ENV, cls_name).__new__(*a, **k)),
           Target(group, f"{cls_name}.__init__", "method", ctor_params, attr="__init__", subject=subject, cls=cls),
           Target(group, f"{cls_name}.__reduce__", "method", [], attr="__reduce__", subject=subject, cls=cls),
           Target(group, f"{cls_name}.__repr__", "method", [], attr="__repr__", subject=subject, cls=cls),
           Target(group, f"{cls_name} pickle", "op", [P("protocol", lambda rng: rng.randint(0, 5))],
                  fn=_roundtrip, subject=subject),
           Target(group, f"{cls_name} copy.copy", "op", [], fn=lambda s: _copy.copy(s), subject=subject),
           Target(group, f"{cls_name} compare", "op", [P("other", pool.anything),
                                                      P("op", lambda rng: rng.choice(["eq", "ne", "lt", "ge"]))],
                  fn=_compare, subject=subject)]
    for f, gen in fields:
        out += [Target(group, f"{cls_name}.{f} get", "get", [], attr=f, subject=subject, cls=cls),
                Target(group, f"{cls_name}.{f} set", "set", [P("value", gen)], attr=f, subject=subject, cls=cls),
                Target(group, f"{cls_name}.{f} del", "del", [], attr=f, subject=subject, cls=cls)]
    for m, params in methods:
        out.append(Target(group, f"{cls_name}.{m}", "method", params, attr=m, subject=subject, cls=cls))
    return out


def _shader_code(rng):
    return pool.maybe(rng, 0.2, lambda: rng.choice([None, "void main(){}", "\ud800", "a\x00", ""]))


def sibling_targets():
    n = lambda rng: pool.number(rng, 0.4)  # noqa: E731
    return (
        _sibling_targets("QbVector2", _vec_subject, [("x", n), ("y", n)], [P("x", n), P("y", n)],
                         [("copy", []), ("sadd", [P("x", n), P("y", n)]), ("get_int_tuple", [])])
        + _sibling_targets("QbRect", _rect_subject, [(f, n) for f in "xywh"],
                           [P(f, n) for f in "xywh"],
                           [("union", [P("other", lambda rng: pool.qbrect(rng, 0.4))]),
                            ("collide_rect", [P("other", lambda rng: pool.qbrect(rng, 0.4))])])
        + _sibling_targets("QbShader", _shader_subject, [("id", n), ("locs", n)],
                           [P("id", n), P("locs", n, default=True)],
                           [("create_from_code", [P("vs_code", _shader_code), P("fs_code", _shader_code)])])
    )


# ---- render textures ----------------------------------------------------------------------

def _rt_cls():
    return ENV.QbRenderTexture


def _with_block(subj, body_raises):
    with subj as inner:
        if body_raises:
            raise pool.Boom("body")
        return inner


def _sq_item(subj, index):
    api = ctypes.pythonapi
    api.PySequence_GetItem.restype = ctypes.py_object
    api.PySequence_GetItem.argtypes = [ctypes.py_object, ctypes.c_ssize_t]
    return api.PySequence_GetItem(subj, index)


def rtex_targets():
    S = pool.rt_subject
    src = lambda rng: pool.rt_param(rng, True)  # noqa: E731
    group = "rtex"
    m = lambda name, params, **kw: Target(group, f"QbRenderTexture.{name}", "method", params,  # noqa: E731
                                          attr=name, subject=S, cls=_rt_cls, **kw)
    color_t = pool.color
    out = [
        Target(group, "QbRenderTexture()", "function", [P("size", vec)],
               fn=lambda *a, **k: ENV.QbRenderTexture(*a, **k)),
        Target(group, "QbRenderTexture.__new__", "function",
               [P("cls", lambda rng: pool.class_param(rng, ENV.QbRenderTexture))],
               fn=lambda *a, **k: ENV.QbRenderTexture.__new__(*a, **k)),
        m("__init__", [P("size", vec)]),
        Target(group, "QbRenderTexture.from_rl_render_texture", "function",
               [P("rl_render_texture", pool.binding_rt)], attr="from_rl_render_texture",
               fn=lambda *a, **k: ENV.QbRenderTexture.from_rl_render_texture(*a, **k)),
        m("blit", [P("qb_texture", src), P("dest", pool.dest), P("blend_mode", i32, True), P("flip", flag, True),
                   P("color", color_t, True)]),
        m("qbblit", [P("qb_texture", src), P("dest", vec), P("blend_mode", i32, True), P("flip", flag, True),
                     P("color", rect, True)]),
        m("fast_blit", [P("qb_texture", src), P("dest", pool.dest), P("flip", flag, True),
                        P("color", color_t, True)]),
        m("blit_texture", [P("texture", tex), P("dest", pool.dest), P("blend_mode", i32, True),
                           P("flip", flag, True), P("color", color_t, True)]),
        m("fast_blit_texture", [P("texture", tex), P("dest", pool.dest), P("flip", flag, True),
                                P("color", color_t, True)]),
        m("clear", [P("color", color_t)]),
        m("fast_clear", [P("color", color_t)]),
        m("fill", [P("color", color_t)]),
        m("kill", []),
        m("get_rect", []),
        m("get_height", []),
        m("get_width", []),
        # copy draws (clear, blit) before steps that can still fail: documented.
        m("copy", [P("flip", flag, True)], raylib_before_raise=True),
        m("__enter__", []),
        m("__exit__", [P("exc_type", pool.anything), P("exc_val", pool.anything), P("exc_tb", pool.anything)]),
        m("__reduce__", []),
        m("__setstate__", [P("__pyx_state", pool.rt_state)]),
        m("__del__", []),
        Target(group, "__pyx_unpickle_QbRenderTexture", "function",
               [P("__pyx_type", lambda rng: pool.class_param(rng, ENV.QbRenderTexture)),
                P("__pyx_checksum", lambda rng: pool.checksum(rng, (226208704, 134879056, 81715361))),
                P("__pyx_state", lambda rng: pool.maybe(rng, 0.05, lambda: None) if rng.random() < 0.2
                  else pool.rt_state(rng))],
               fn=lambda *a, **k: ENV.rtex.__pyx_unpickle_QbRenderTexture(*a, **k)),
        Target(group, "QbRenderTexture with", "op", [P("body_raises", lambda rng: rng.random() < 0.3)],
               fn=_with_block, subject=S),
        Target(group, "QbRenderTexture copy.copy", "op", [], fn=lambda s: _copy.copy(s), subject=S),
        Target(group, "QbRenderTexture copy.deepcopy", "op", [], fn=lambda s: _copy.deepcopy(s), subject=S),
        Target(group, "QbRenderTexture pickle", "op", [P("protocol", lambda rng: rng.randint(0, 5))],
               fn=_roundtrip, subject=S),
    ]
    props = {"render_texture": tgt, "size": vec, "loaded": flag}
    for p in ("render_texture", "size", "loaded", "texture", "id", "depth", "width", "height"):
        out.append(Target(group, f"QbRenderTexture.{p} get", "get", [], attr=p, subject=S, cls=_rt_cls))
        out.append(Target(group, f"QbRenderTexture.{p} set", "set", [P("value", props.get(p, pool.anything))],
                          attr=p, subject=S, cls=_rt_cls))
        out.append(Target(group, f"QbRenderTexture.{p} del", "del", [], attr=p, subject=S, cls=_rt_cls))
    return out


# ---- native entries: the render texture's method table, the bridge's native table ------------
# A native caller is trusted with types (the interface types each parameter),
# so a typed parameter gets an instance of its class (subclasses with hostile
# fields included) or None, a tuple parameter a tuple or None, a C int an int
# in range; every PyObject parameter that is not typed gets anything.

_py = ctypes.py_object


def _or_none(gen):
    return lambda rng: None if rng.random() < 0.1 else gen(rng)


def _c_int(rng):
    return rng.choice([0, 1, -1, 2, 3, 7, 2**31 - 1, -2**31])


def _c_float(rng):
    return rng.choice([0.0, -1.5, 45.0, 1e30, float("inf"), float("nan")])


def _tuple_param(n):
    def gen(rng):
        v = pool.tuple_of(rng, n, p=0)
        return v if isinstance(v, tuple) else tuple(v)
    return _or_none(gen)


_rt_inst = _or_none(pool.rt_subject)
_vec_inst = _or_none(lambda rng: pool.qbvec(rng, 0))
_rect_inst = _or_none(lambda rng: pool.qbrect(rng, 0))
_shader_inst = _or_none(lambda rng: pool.qbshader(rng, 0))


def _as_dict(v):
    return v if isinstance(v, dict) else {}


def _returning(fn, restype):
    """fn, a new reference it returns as an address taken over (None for null)."""
    if restype is ctypes.c_void_p:
        from support import take
        return lambda *a: (lambda address: take(address) if address else None)(fn(*a))
    return fn


def _slot_call(index, restype, argtypes):
    def call(subj, *a):
        from support import method_slot
        return _returning(method_slot(ENV.QbRenderTexture, index, restype, _py, *argtypes), restype)(subj, *a)
    return call


def _native_new(size):
    return _slot_call(13, ctypes.c_void_p, [])(size)


# (slot, name, result, [(ctypes type, generator)] after self)
_I, _D, _V = ctypes.c_int, ctypes.c_double, ctypes.c_void_p
RT_SLOTS = [
    (0, "c_fast_blit", None, [(_py, _rt_inst), (_py, _tuple_param(2)), (_I, _c_int), (_py, pool.anything)]),
    (1, "c_fast_blit_texture", None, [(_py, pool.anything), (_py, pool.anything), (_I, _c_int),
                                      (_py, pool.anything)]),
    (2, "c_fast_qbblit", None, [(_py, _rt_inst), (_py, _vec_inst), (_I, _c_int), (_I, _c_int), (_py, _rect_inst)]),
    (3, "c_fast_clear", None, [(_py, pool.anything)]),
    (4, "c_clear", None, [(_py, pool.anything)]),
    (5, "clear", None, [(_py, pool.anything), (_I, _c_int)]),
    (6, "fast_clear", None, [(_py, pool.anything), (_I, _c_int)]),
    (7, "fill", None, [(_py, pool.anything), (_I, _c_int)]),
    (8, "kill", None, [(_I, _c_int)]),
    (9, "get_rect", _py, [(_I, _c_int)]),
    (10, "get_height", _D, [(_I, _c_int)]),
    (11, "get_width", _D, [(_I, _c_int)]),
    (12, "c_get_texture", _V, []),
]


_TOKENS = {
    "PyObject *": (_py, pool.anything), "int": (_I, _c_int), "float": (ctypes.c_float, _c_float),
    "int __pyx_skip_dispatch": (_I, _c_int),
    "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *": (_py, _vec_inst),
    "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *": (_py, _rect_inst),
    "struct __pyx_obj_7quba_ui_4fast_8qbshader_8qbshader_QbShader *": (_py, _shader_inst),
    "struct __pyx_obj_7quba_ui_4fast_11qbrendertex_13qb_render_tex_QbRenderTexture *": (_py, _rt_inst),
}
_RESULTS = {"void ": None, "int ": _I, "PyObject *": _V}


def _capsule(name):
    """The signature and address of the bridge's native entry `name`."""
    from support import capsule_name, capsule_pointer
    from quba_ui.fast.raylib import quba_raylib
    capsule = quba_raylib.__pyx_capi__[name]
    signature = capsule_name(capsule)
    return signature.decode(), capsule_pointer(capsule, signature)


def _entry_call(name, signature):
    result, _, params = signature.partition("(")
    tokens = [t.strip() for t in params.rstrip(")").split(",") if t.strip()]

    def call(*a):
        restype = _RESULTS[result]
        fn = ctypes.PYFUNCTYPE(restype, *[_TOKENS[t][0] for t in tokens])(_capsule(name)[1])
        return _returning(fn, restype)(*a)
    return call, [P(f"a{i}", _TOKENS[t][1]) for i, t in enumerate(tokens)]


def native_targets():
    """The render texture's method-table slots and the bridge's native table
    (its two entries that take a std::vector by value excepted)."""
    out = []
    for index, name, restype, params in RT_SLOTS:
        out.append(Target("native", f"QbRenderTexture slot {index} {name}", "op",
                          [P(f"a{i}", g) for i, (_, g) in enumerate(params)],
                          fn=_slot_call(index, restype, [t for t, _ in params]), subject=pool.rt_subject))
    out.append(Target("native", "QbRenderTexture slot 13 new", "function",
                      [P("size", lambda rng: pool.qbvec(rng, 0))], fn=_native_new))
    from quba_ui.fast.raylib import quba_raylib
    for name in quba_raylib.__pyx_capi__:
        signature = _capsule(name)[0]
        if "std::vector" in signature:
            continue
        fn, params = _entry_call(name, signature)
        if name == "init_raylib_pointers":  # a dict or None, of addresses raylib is called through
            params[0] = P("pointers", _or_none(lambda rng: _as_dict(pool.pointers(rng))))
        out.append(Target("native", f"bridge entry {name}", "function", params, fn=fn,
                          restores_pointers=name == "init_raylib_pointers",
                          raylib_before_raise=name == "set_qbshader_value"))
    return out


# ---- the cache ------------------------------------------------------------------------------

def _cache_cls():
    return ENV.Cache


def cache_targets():
    S = pool.cache_subject
    group = "cache"
    m = lambda name, params, **kw: Target(group, f"Cache.{name}", "method", params,  # noqa: E731
                                          attr=name, subject=S, cls=_cache_cls, **kw)
    key, val = pool.cache_key, pool.cache_value
    out = [
        Target(group, "Cache()", "function", [], fn=lambda *a, **k: ENV.Cache(*a, **k)),
        Target(group, "Cache.__new__", "function", [P("cls", lambda rng: pool.class_param(rng, ENV.Cache))],
               fn=lambda *a, **k: ENV.Cache.__new__(*a, **k)),
        m("__init__", []),
        m("get", [P("type", key)]),
        m("set", [P("type", key), P("value", val)]),
        m("get_or_set_val", [P("type", key), P("value", val)]),
        m("get_or_exec", [P("type", key), P("func", pool.func)]),
        m("__getattr__", [P("type", pool.member_name)]),
        m("__getitem__", [P("key", key)]),
        # clear_selected on a None cache raises SystemError (documented).
        m("clear_selected", [P("blacklist", pool.selection, True), P("whitelist", pool.selection, True)],
          allowed_system_error=True),
        m("clear", []),
        m("copy", []),
        m("__deepcopy__", [P("memo", lambda rng: rng.choice([{}, None, pool.anything(rng)]))]),
        m("__reduce__", []),
        m("__setstate__", [P("__pyx_state", pool.cache_state)]),
        Target(group, "__pyx_unpickle_Cache", "function",
               [P("__pyx_type", lambda rng: pool.class_param(rng, ENV.Cache)),
                P("__pyx_checksum", lambda rng: pool.checksum(rng, (72908734, 102692398, 243440716))),
                P("__pyx_state", lambda rng: None if rng.random() < 0.2 else pool.cache_state(rng))],
               fn=lambda *a, **k: ENV.cache.__pyx_unpickle_Cache(*a, **k)),
        Target(group, "Cache attribute", "op", [P("name", pool.member_name)],
               fn=lambda s, n: getattr(s, n) if isinstance(n, str) else s.__getattr__(n), subject=S),
        Target(group, "Cache subscript", "op", [P("key", key)], fn=lambda s, k: s[k], subject=S),
        Target(group, "Cache sequence item", "op", [P("index", lambda rng: rng.choice([0, 1, -1, 2**62]))],
               fn=_sq_item, subject=S),
        Target(group, "Cache iterate", "op", [P("probe", key)],
               fn=lambda s, k: (k in s) if k is not None else list(s), subject=S),
        Target(group, "Cache copy.copy", "op", [], fn=lambda s: _copy.copy(s), subject=S),
        Target(group, "Cache copy.deepcopy", "op", [], fn=lambda s: _copy.deepcopy(s), subject=S),
        Target(group, "Cache pickle", "op", [P("protocol", lambda rng: rng.randint(0, 5))],
               fn=_roundtrip, subject=S),
    ]
    for p in ("cache", "cache_default"):
        out += [Target(group, f"Cache.{p} get", "get", [], attr=p, subject=S, cls=_cache_cls),
                Target(group, f"Cache.{p} set", "set", [P("value", pool.dict_field)], attr=p, subject=S,
                       cls=_cache_cls),
                Target(group, f"Cache.{p} del", "del", [], attr=p, subject=S, cls=_cache_cls)]
    return out


def targets(group=None):
    builders = {"bridge": bridge_targets, "siblings": sibling_targets, "rtex": rtex_targets,
                "cache": cache_targets, "native": native_targets}
    out = []
    for g in GROUPS:
        if group in (None, g):
            out += builders[g]()
    return out


def by_name(name):
    for t in targets():
        if t.name == name:
            return t
    raise KeyError(name)
