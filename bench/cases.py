"""The benchmark cases: each a statement, the reference it is measured
against, and the target the ratio must meet."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Callable, Union


@dataclass(frozen=True)
class Net:
    """A statement that runs real raylib, less raylib's own work in it: `real`
    and `noop` are the same direct C call of that raylib function and of a
    no-op one, so stmt - (real - noop) is the statement as if raylib were the
    no-op every other column calls."""
    stmt: str
    real: str
    noop: str

    def parts(self) -> tuple[str, str, str]:
        return (self.stmt, self.real, self.noop)

    def value(self, per_stmt: dict[str, float]) -> float:
        return per_stmt[self.stmt] - (per_stmt[self.real] - per_stmt[self.noop])


Ref = Union[str, Net]


def parts(ref: Ref | None) -> tuple[str, ...]:
    """The statements a reference is measured from."""
    if ref is None:
        return ()
    return ref.parts() if isinstance(ref, Net) else (ref,)


def value(ref: Ref, per_stmt: dict[str, float]) -> float:
    return ref.value(per_stmt) if isinstance(ref, Net) else per_stmt[ref]


@dataclass
class Case:
    name: str
    stmt: str
    ref_name: str
    ref: Ref
    target_text: str
    check: Callable  # (instr, ref_instr, instr_ratio, time_ratio) -> bool


def at_most(limit: float):
    return lambda i, r, ratio, t: ratio <= limit


def at_least_faster(factor: float):
    return lambda i, r, ratio, t: ratio <= 1.0 / factor


def fewer_by(factor: float):
    return lambda i, r, ratio, t: ratio <= 1.0 / factor


def below_by(delta: float):
    return lambda i, r, ratio, t: i - r < delta


def evidence(i, r, ratio, t):
    """A reference row: what bounds a target, not a target itself."""
    return None


SETUP = r"""
import ctypes
import qbbench
import raylib
import pyray
import rlrec
import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qubacache.qubacache import Cache
from quba_ui.core.enums import CacheType

noop = qbbench.noop_addresses()
qr.init_raylib_pointers(noop)
qbbench.bind_capi(qr)
call_floor, noop4, noop_body = qbbench.call_floor, qbbench.noop4, qbbench.noop_body

class Tex:
    def __init__(self, id, width, height, mipmaps=1, format=7):
        self.id, self.width, self.height, self.mipmaps, self.format = id, width, height, mipmaps, format

# the raylib binding's own records, as the package passes them
from raylib import ffi as _ffi
_tex_p = _ffi.new("Texture2D *", [3, 64, 32, 1, 7])
_rt_p = _ffi.new("RenderTexture2D *", [1, [101, 64, 32, 1, 7], [201, 64, 32, 1, 19]])
tex, rt = _tex_p[0], _rt_p[0]
_locs = _ffi.new("int[32]")
_shader_p = _ffi.new("Shader *", [7, _locs])
shader = _shader_p[0]
# a plain Python object with the same five attributes (cheaper to read)
ptex = Tex(3, 64, 32, 1, 7)
src_i, pos_i, col_i = (0, 0, 32, 32), (10, 20), (255, 128, 0, 255)
src_f, pos_f, col_f = (0.0, 0.0, 32.0, 32.0), (10.0, 20.0), (255.0, 128.0, 0.0, 255.0)
dst_f, org_f = (100.0, 100.0, 32.0, 32.0), (16.0, 16.0)
qpos, qcol = QbVector2(10.0, 20.0), QbRect(255.0, 128.0, 0.0, 255.0)
qshader = QbShader(7, 0)
vec4 = (1.0, 2.0, 3.0, 4.0)
floats100 = [float(i) for i in range(100)]

# The binding's own calls go to real raylib (API mode), so the binding's
# column is taken net of raylib's work: direct C calls of the same real
# function and of a no-op, same arguments (qbbench.c_*). Without a window
# raylib's GL pointers are unset; ClearBackground's two go to no-ops (a
# window's GL load sets them again). DrawTexturePro returns at texture id 0.
real = md.raylib_function_addresses()
if not raylib.rl.IsWindowReady():
    _rl_so = ctypes.CDLL(raylib._raylib_cffi.__file__)
    for _name, _address in qbbench.gl_noop_addresses().items():
        ctypes.c_void_p.in_dll(_rl_so, _name).value = _address
_tex0_p = _ffi.new("Texture2D *", [0, 64, 32, 1, 7])
tex0 = _tex0_p[0]
raylib_DrawTextureRec, noop_DrawTextureRec = real["DrawTextureRec"], noop["DrawTextureRec"]
raylib_ClearBackground, noop_ClearBackground = real["ClearBackground"], noop["ClearBackground"]

# the pure-Python path: the same operations over a ctypes binding of the
# same no-op raylib functions, records by value
C = rlrec
_DrawTextureRec = ctypes.CFUNCTYPE(None, C.CTexture2D, C.CRectangle, C.CVector2, C.CColor)(noop["DrawTextureRec"])
_DrawTexturePro = ctypes.CFUNCTYPE(None, C.CTexture2D, C.CRectangle, C.CRectangle, C.CVector2, ctypes.c_float,
                                   C.CColor)(noop["DrawTexturePro"])
_ClearBackground = ctypes.CFUNCTYPE(None, C.CColor)(noop["ClearBackground"])
_BeginBlendMode = ctypes.CFUNCTYPE(None, ctypes.c_int)(noop["BeginBlendMode"])
_EndBlendMode = ctypes.CFUNCTYPE(None)(noop["EndBlendMode"])
_BeginTextureMode = ctypes.CFUNCTYPE(None, C.CRenderTexture2D)(noop["BeginTextureMode"])
_EndTextureMode = ctypes.CFUNCTYPE(None)(noop["EndTextureMode"])
_SetShaderValue = ctypes.CFUNCTYPE(None, C.CShader, ctypes.c_int, ctypes.c_void_p, ctypes.c_int)(noop["SetShaderValue"])
_SetShaderValueV = ctypes.CFUNCTYPE(None, C.CShader, ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                    ctypes.c_int)(noop["SetShaderValueV"])

def _ctex(t):
    return C.CTexture2D(t.id, t.width, t.height, t.mipmaps, t.format)

def _ccol(c):
    return C.CColor(int(c[0]) & 255, int(c[1]) & 255, int(c[2]) & 255, int(c[3]) & 255 if len(c) > 3 else 255)

def py_draw_texture_rec(texture, source_rec, position, color):
    _DrawTextureRec(_ctex(texture), C.CRectangle(*source_rec[:4]), C.CVector2(position[0], position[1]), _ccol(color))

def py_draw_texture_vec(texture, position, color, flip):
    h = -texture.height if flip else texture.height
    _DrawTextureRec(_ctex(texture), C.CRectangle(0, 0, texture.width, h), C.CVector2(position[0], position[1]),
                    _ccol(color))

def py_draw_texture_pro(texture, source_rec, dest_rec, origin, rotation, color):
    _DrawTexturePro(_ctex(texture), C.CRectangle(*source_rec[:4]), C.CRectangle(*dest_rec[:4]),
                    C.CVector2(origin[0], origin[1]), rotation, _ccol(color))

def py_clear_background(color):
    _ClearBackground(_ccol(color))

def py_set_shader_value_float(shader, loc, value):
    # a binding Shader's locs is a cffi pointer: ctypes takes its address
    v = ctypes.c_float(value)
    locs = int(_ffi.cast("uintptr_t", shader.locs))
    _SetShaderValue(C.CShader(shader.id, locs), loc, ctypes.addressof(v), 0)

def py_set_qbshader_value_vec4_tuple(shader, loc, value):
    v = C.CVector4(*value[:4])
    _SetShaderValue(C.CShader(shader.id, shader.locs), loc, ctypes.addressof(v), 3)

def py_set_qbshader_value_float_v(shader, loc, values):
    arr = (ctypes.c_float * len(values))(*values)
    _SetShaderValueV(C.CShader(shader.id, shader.locs), loc, ctypes.addressof(arr), 0, len(values))

# The bridge checks the binding's records at the first one it meets, through
# md.rl, as in the package; then render textures go on the recording binding.
qr.draw_texture_rec(tex, src_i, pos_i, col_i)
md.rl = rlrec.RecordingRl()
target = QbRenderTexture(QbVector2(64.0, 32.0))
source = QbRenderTexture(QbVector2(64.0, 32.0))
qr.init_raylib_pointers(noop)
white = (255, 255, 255, 255)

def py_blit(target, source, dest, color=white):
    # the same composition in Python over the binding records and ctypes
    assert target.loaded
    _BeginBlendMode(0)
    r = target.render_texture
    _BeginTextureMode(C.CRenderTexture2D(r.id, _ctex(r.texture), _ctex(r.depth)))
    t = source.render_texture.texture
    _DrawTextureRec(_ctex(t), C.CRectangle(0, 0, t.width, -t.height), C.CVector2(dest[0], dest[1]), _ccol(color))
    _EndTextureMode()
    _EndBlendMode()
target.__enter__()

# render textures over the binding's own records, and the limit of their blits
_bt_p = _ffi.new("RenderTexture2D *", [11, [111, 64, 32, 1, 7], [211, 64, 32, 1, 19]])
_bs_p = _ffi.new("RenderTexture2D *", [12, [112, 64, 32, 1, 7], [212, 64, 32, 1, 19]])
btarget = QbRenderTexture.from_rl_render_texture(_bt_p[0])
bsource = QbRenderTexture.from_rl_render_texture(_bs_p[0])
qbase = QbRect(255.0, 255.0, 255.0, 0.0)
# cffi's two object types: owning (ffi.new, and its [0]) and plain views
qbbench.set_limit_kinds(type(_bt_p), type(_ffi.cast("void *", 0)), _ffi.typeof("RenderTexture2D"),
                        _ffi.typeof("RenderTexture2D *"), _ffi.typeof("Texture2D"), _ffi.typeof("int *"))

# the cache, its pure-Python twin and the builtin dict, all holding the same
# keys in the same order: the Enum members, then "k"
def fill(c):
    for m in CacheType:
        c.set(m, m.value)
    c.set("k", 1)

cache = Cache()
fill(cache)
member = next(iter(CacheType))
d_store = dict(cache.cache)
assert list(d_store) == [*CacheType, "k"], list(d_store)
hit = lambda: 1

class PyCache:
    def __init__(self):
        self.cache_default = {m: None for m in CacheType}
        self.cache = dict(self.cache_default)

    def get(self, type):
        return self.cache[type]

    def set(self, type, value):
        self.cache[type] = value

    def get_or_exec(self, type, func):
        v = self.cache[type]
        if v is None:
            self.cache[type] = func()
        return self.cache[type]

pycache = PyCache()
fill(pycache)
dcache = qbbench.DescrCache(cache)
"""

# The peers built from PyPI by bench/peers/build.py: the names their
# statements use, and their set-up (the same no-op raylib, the same store).
PEER_NAMES = {"cy_peer": ("cy_peer", "cy_cache"), "nb_peer": ("nb_peer", "nb_cache")}
PEER_SETUP = {
    peer: f"""
import {peer}
{peer}.init_raylib_pointers(noop)
{cache} = {peer}.Cache()
fill({cache})
"""
    for peer, (_, cache) in PEER_NAMES.items()
}

BINDING = "the binding, API mode (net of raylib's own work)"
BINDING_DRAW_TEXTURE_REC = Net("pyray.draw_texture_rec(tex0, src_i, pos_i, col_i)",
                               "qbbench.c_draw_texture_rec(raylib_DrawTextureRec, tex0, src_i, pos_i, col_i)",
                               "qbbench.c_draw_texture_rec(noop_DrawTextureRec, tex0, src_i, pos_i, col_i)")
BINDING_CLEAR_BACKGROUND = Net("pyray.clear_background(col_i)",
                               "qbbench.c_clear_background(raylib_ClearBackground, col_i)",
                               "qbbench.c_clear_background(noop_ClearBackground, col_i)")

CASES = [
    Case("call overhead, positional", "noop4(1, 2, 3, 4)", "empty function object", "noop_body(1, 2, 3, 4)",
         "<= 1.10x", at_most(1.10)),
    Case("call overhead, keywords", "noop4(a=1, b=2, c=3, d=4)", "call floor", "call_floor(1, 2, 3, 4)",
         "<= 2.7x", at_most(2.7)),
    Case("draw_texture_rec", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "attribute-path work floor",
         "qbbench.wf_draw_texture_rec(tex, src_i, pos_i, col_i)", "<= 0.40x", at_most(0.40)),
    Case("draw_texture_rec, plain texture object", "qr.draw_texture_rec(ptex, src_i, pos_i, col_i)", "work floor",
         "qbbench.wf_draw_texture_rec(ptex, src_i, pos_i, col_i)", "<= 1.10x", at_most(1.10)),
    Case("draw_texture_rec", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "pure Python",
         "py_draw_texture_rec(tex, src_i, pos_i, col_i)", ">= 20x faster", at_least_faster(20)),
    Case("draw_texture_rec, plain texture object", "qr.draw_texture_rec(ptex, src_i, pos_i, col_i)", "pure Python",
         "py_draw_texture_rec(ptex, src_i, pos_i, col_i)", ">= 20x faster", at_least_faster(20)),
    Case("draw_texture_rec, keywords",
         "qr.draw_texture_rec(texture=tex, source_rec=src_i, position=pos_i, color=col_i)", "positional",
         "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "<= 1.15x", at_most(1.15)),
    Case("draw_texture_rec, float items", "qr.draw_texture_rec(tex, src_f, pos_f, col_f)", "int items",
         "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "<= 1.0x (+2%)", at_most(1.02)),
    Case("draw_texture_vec", "qr.draw_texture_vec(tex, pos_i, col_i, True)", "attribute-path work floor",
         "qbbench.wf_draw_texture_vec(tex, pos_i, col_i, True)", "<= 0.40x", at_most(0.40)),
    Case("draw_texture_vec", "qr.draw_texture_vec(tex, pos_i, col_i, True)", "pure Python",
         "py_draw_texture_vec(tex, pos_i, col_i, True)", ">= 20x faster", at_least_faster(20)),
    Case("draw_texture_qbvec", "qr.draw_texture_qbvec(tex, qpos, qcol, True)", "attribute-path work floor",
         "qbbench.wf_draw_texture_qbvec(tex, qpos, qcol, True)", "<= 0.40x", at_most(0.40)),
    Case("draw_texture_pro", "qr.draw_texture_pro(tex, src_f, dst_f, org_f, 45.0, col_i)",
         "attribute-path work floor", "qbbench.wf_draw_texture_pro(tex, src_f, dst_f, org_f, 45.0, col_i)",
         "<= 0.40x", at_most(0.40)),
    Case("draw_texture_pro", "qr.draw_texture_pro(tex, src_f, dst_f, org_f, 45.0, col_i)", "pure Python",
         "py_draw_texture_pro(tex, src_f, dst_f, org_f, 45.0, col_i)", ">= 20x faster", at_least_faster(20)),
    Case("clear_background", "qr.clear_background(col_i)", "work floor", "qbbench.wf_clear_background(col_i)",
         "<= 1.15x", at_most(1.15)),
    Case("clear_background", "qr.clear_background(col_i)", "pure Python", "py_clear_background(col_i)",
         ">= 20x faster", at_least_faster(20)),
    Case("begin_blend_mode", "qr.begin_blend_mode(1)", "work floor", "qbbench.wf_begin_blend_mode(1)",
         "<= 1.15x", at_most(1.15)),
    Case("begin_texture_mode", "qr.begin_texture_mode(rt)", "attribute-path work floor",
         "qbbench.wf_begin_texture_mode(rt)", "<= 0.40x", at_most(0.40)),
    Case("set_shader_value_float", "qr.set_shader_value_float(shader, 2, 0.5)", "attribute-path work floor",
         "qbbench.wf_set_shader_value_float(shader, 2, 0.5)", "<= 1.15x", at_most(1.15)),
    Case("set_shader_value_float", "qr.set_shader_value_float(shader, 2, 0.5)", "pure Python",
         "py_set_shader_value_float(shader, 2, 0.5)", ">= 20x faster", at_least_faster(20)),
    Case("set_qbshader_value_vec4_tuple", "qr.set_qbshader_value_vec4_tuple(qshader, 2, vec4)", "work floor",
         "qbbench.wf_set_qbshader_value_vec4_tuple(qshader, 2, vec4)", "<= 1.15x", at_most(1.15)),
    Case("set_qbshader_value_vec4_tuple", "qr.set_qbshader_value_vec4_tuple(qshader, 2, vec4)", "pure Python",
         "py_set_qbshader_value_vec4_tuple(qshader, 2, vec4)", ">= 20x faster", at_least_faster(20)),
    Case("set_qbshader_value_float_v (100)", "qr.set_qbshader_value_float_v(qshader, 2, floats100)", "pure Python",
         "py_set_qbshader_value_float_v(qshader, 2, floats100)", "faster", at_most(1.0)),
    Case("native table entry (end_blend_mode)", "qbbench.loop_capi(1)", "direct C call",
         "qbbench.loop_direct(1)", "< 10 instr over", below_by(10)),
    Case("QbRenderTexture.blit(src, (x, y))", "target.blit(source, (3, 4))", "work floor",
         "qbbench.wf_blit(target, source, (3, 4), white)", "<= 1.3x", at_most(1.3)),
    Case("QbRenderTexture.qbblit", "target.qbblit(source, qpos)", "work floor",
         "qbbench.wf_blit(target, source, (3, 4), white)", "<= 1.3x", at_most(1.3)),
    Case("QbRenderTexture.blit(src, (x, y))", "target.blit(source, (3, 4))", "pure Python",
         "py_blit(target, source, (3, 4))", "faster", at_most(1.0)),
    Case("fast_blit inside a with block", "target.fast_blit(source, (3, 4))", "pure Python",
         "py_blit(target, source, (3, 4))", "faster", at_most(1.0)),
    Case("draw_texture_rec, binding's Texture", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "limit",
         "qbbench.limit_draw_texture_rec(tex, src_i, pos_i, col_i)", "<= 1.00x", at_most(1.00)),
    Case("fast_blit, binding's RenderTexture", "btarget.fast_blit(bsource, (3, 4))", "limit",
         "qbbench.limit_fast_blit(btarget, bsource, (3, 4), white)", "<= 1.25x", at_most(1.25)),
    Case("blit(src, (x, y)), binding's RenderTexture", "btarget.blit(bsource, (3, 4))", "limit",
         "qbbench.limit_blit(btarget, bsource, (3, 4), white)", "<= 1.25x", at_most(1.25)),
    Case("qbblit, binding's RenderTexture", "btarget.qbblit(bsource, qpos)", "limit",
         "qbbench.limit_qbblit(btarget, bsource, qpos, qbase)", "<= 1.25x", at_most(1.25)),
    # The same limits through the package's function object (the call path
    # every Python-visible function and method of the product pays): how much
    # of each ratio above is the call path.
    Case("draw_texture_rec, binding's Texture", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)",
         "limit through the package's call path", "qbbench.pkg_limit_draw_texture_rec(tex, src_i, pos_i, col_i)",
         "(what the call path takes)", evidence),
    Case("fast_blit, binding's RenderTexture", "btarget.fast_blit(bsource, (3, 4))",
         "limit through the package's call path", "qbbench.pkg_limit_fast_blit(btarget, bsource, (3, 4), white)",
         "(what the call path takes)", evidence),
    Case("blit(src, (x, y)), binding's RenderTexture", "btarget.blit(bsource, (3, 4))",
         "limit through the package's call path", "qbbench.pkg_limit_blit(btarget, bsource, (3, 4), white)",
         "(what the call path takes)", evidence),
    Case("qbblit, binding's RenderTexture", "btarget.qbblit(bsource, qpos)", "limit through the package's call path",
         "qbbench.pkg_limit_qbblit(btarget, bsource, qpos, qbase)", "(what the call path takes)", evidence),
    Case("Cache.get(k), str key", "cache.get('k')", "d.get(k)", "d_store.get('k')", "<= 1.40x", at_most(1.40)),
    Case("Cache.get(k), Enum key", "cache.get(member)", "d.get(k)", "d_store.get(member)", "<= 1.10x",
         at_most(1.10)),
    Case("Cache.get(k), str key", "cache.get('k')", "pure-Python class", "pycache.get('k')",
         ">= 1.8x fewer instr", fewer_by(1.8)),
    Case("Cache.get_or_exec, hit", "cache.get_or_exec(member, hit)", "Cache.get", "cache.get(member)",
         "<= 2.0x", at_most(2.0)),
    Case("Cache.get_or_set_val, hit", "cache.get_or_set_val(member, 1)", "Cache.get", "cache.get(member)",
         "<= 2.0x", at_most(2.0)),
    Case("Cache.set(k, v), Enum key", "cache.set(member, 1)", "d[k] = v", "d_store[member] = 1",
         "(no target)", lambda i, r, ratio, t: True),
    Case("Cache.set(k, v), str key", "cache.set('k', 1)", "pure-Python class", "pycache.set('k', 1)",
         "(no target)", lambda i, r, ratio, t: True),
    Case("Cache[k], Enum key", "cache[member]", "d[k]", "d_store[member]", "(stretch) < 1.0x", at_most(1.0)),
    # The peers: the same calls built with Cython 3 and with nanobind over the
    # same no-op raylib, and the raylib binding's own API-mode call (net of
    # raylib's work, see Net).
    Case("draw_texture_rec, binding's Texture", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "Cython 3 build",
         "cy_peer.draw_texture_rec(tex, src_i, pos_i, col_i)", ">= 5x fewer instr", fewer_by(5)),
    Case("draw_texture_rec, binding's Texture", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "nanobind build",
         "nb_peer.draw_texture_rec(tex, src_i, pos_i, col_i)", ">= 5x fewer instr", fewer_by(5)),
    Case("draw_texture_rec, binding's Texture", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", BINDING,
         BINDING_DRAW_TEXTURE_REC, "cheaper", at_most(1.0)),
    Case("clear_background", "qr.clear_background(col_i)", "Cython 3 build", "cy_peer.clear_background(col_i)",
         "cheaper", at_most(1.0)),
    Case("clear_background", "qr.clear_background(col_i)", "nanobind build", "nb_peer.clear_background(col_i)",
         "cheaper", at_most(1.0)),
    Case("clear_background", "qr.clear_background(col_i)", BINDING, BINDING_CLEAR_BACKGROUND,
         "cheaper", at_most(1.0)),
    Case("Cache.get(k), str key", "cache.get('k')", "Cython 3 build", "cy_cache.get('k')", "cheaper",
         at_most(1.0)),
    Case("Cache.get(k), str key", "cache.get('k')", "nanobind build", "nb_cache.get('k')", "cheaper",
         at_most(1.0)),
    Case("Cache.get(k), Enum key", "cache.get(member)", "Cython 3 build", "cy_cache.get(member)", "cheaper",
         at_most(1.0)),
    Case("Cache.get(k), Enum key", "cache.get(member)", "nanobind build", "nb_cache.get(member)", "cheaper",
         at_most(1.0)),
    Case("Cache.get(k), Enum key", "cache.get(member)", "pure-Python class", "pycache.get(member)", "cheaper",
         at_most(1.0)),
    # What bounds the targets above: the cost of the call path alone, and the
    # work floors and the builtin dict against the pure-Python paths.
    Case("function object, empty body", "noop_body(1, 2, 3, 4)", "call floor", "call_floor(1, 2, 3, 4)",
         "(bounds call overhead)", evidence),
    Case("draw_texture_rec, plain texture object", "qr.draw_texture_rec(ptex, src_i, pos_i, col_i)",
         "binding's Texture", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)", "(what the direct read saves)",
         evidence),
    Case("work floor of draw_texture_rec", "qbbench.wf_draw_texture_rec(tex, src_i, pos_i, col_i)", "pure Python",
         "py_draw_texture_rec(tex, src_i, pos_i, col_i)", "(bounds >= 20x)", evidence),
    Case("work floor of draw_texture_rec, plain", "qbbench.wf_draw_texture_rec(ptex, src_i, pos_i, col_i)",
         "pure Python", "py_draw_texture_rec(ptex, src_i, pos_i, col_i)", "(bounds >= 20x)", evidence),
    Case("work floor of draw_texture_vec", "qbbench.wf_draw_texture_vec(tex, pos_i, col_i, True)", "pure Python",
         "py_draw_texture_vec(tex, pos_i, col_i, True)", "(bounds >= 20x)", evidence),
    Case("work floor of draw_texture_pro", "qbbench.wf_draw_texture_pro(tex, src_f, dst_f, org_f, 45.0, col_i)",
         "pure Python", "py_draw_texture_pro(tex, src_f, dst_f, org_f, 45.0, col_i)", "(bounds >= 20x)", evidence),
    Case("work floor of set_shader_value_float", "qbbench.wf_set_shader_value_float(shader, 2, 0.5)", "pure Python",
         "py_set_shader_value_float(shader, 2, 0.5)", "(bounds >= 20x)", evidence),
    Case("d.get(k), str key", "d_store.get('k')", "pure-Python class", "pycache.get('k')", "(bounds >= 1.8x fewer)",
         evidence),
    Case("Cache c_get behind a method descriptor", "dcache.get('k')", "d.get(k)", "d_store.get('k')",
         "(what specialisation gives)", evidence),
    Case("Cache.NAME (member access)", "cache.TEXT_SIZE", "Cache.get", "cache.get(member)",
         "no AttributeError built", at_most(2.0)),
]


# The peers side by side (instructions per call): call, then one statement per
# PEER_COLUMNS entry; None where the column does not apply.
PEER_COLUMNS = ("this project", "Cython 3 build", "nanobind build", BINDING, "pure-Python class", "limit (a builtin)",
                "limit through the package's call path")
PEER_TABLE = [
    ("`draw_texture_rec`, the binding's Texture record", "qr.draw_texture_rec(tex, src_i, pos_i, col_i)",
     "cy_peer.draw_texture_rec(tex, src_i, pos_i, col_i)", "nb_peer.draw_texture_rec(tex, src_i, pos_i, col_i)",
     BINDING_DRAW_TEXTURE_REC, None, "qbbench.limit_draw_texture_rec(tex, src_i, pos_i, col_i)",
     "qbbench.pkg_limit_draw_texture_rec(tex, src_i, pos_i, col_i)"),
    ("`clear_background((r, g, b, a))`", "qr.clear_background(col_i)", "cy_peer.clear_background(col_i)",
     "nb_peer.clear_background(col_i)", BINDING_CLEAR_BACKGROUND, None, None, None),
    ("`fast_blit(src, (x, y))`, the binding's RenderTexture records", "btarget.fast_blit(bsource, (3, 4))", None,
     None, None, None, "qbbench.limit_fast_blit(btarget, bsource, (3, 4), white)",
     "qbbench.pkg_limit_fast_blit(btarget, bsource, (3, 4), white)"),
    ("`blit(src, (x, y))`, the binding's RenderTexture records", "btarget.blit(bsource, (3, 4))", None, None, None,
     None, "qbbench.limit_blit(btarget, bsource, (3, 4), white)",
     "qbbench.pkg_limit_blit(btarget, bsource, (3, 4), white)"),
    ("`qbblit(src, QbVector2)`, the binding's RenderTexture records", "btarget.qbblit(bsource, qpos)", None, None,
     None, None, "qbbench.limit_qbblit(btarget, bsource, qpos, qbase)",
     "qbbench.pkg_limit_qbblit(btarget, bsource, qpos, qbase)"),
    ("`Cache.get(k)`, str key", "cache.get('k')", "cy_cache.get('k')", "nb_cache.get('k')", None,
     "pycache.get('k')", None, None),
    ("`Cache.get(k)`, enumeration member key", "cache.get(member)", "cy_cache.get(member)",
     "nb_cache.get(member)", None, "pycache.get(member)", None, None),
]
