"""The native function table `__pyx_capi__`, and its entries called the way a
sibling module calls them (through qb_capi_consumer, a test-only importer)."""
import sys

import pytest

import rlrec
from rlrec import BindingRenderTexture, BindingTexture, Color, Rectangle, Texture2D, Vector2, f32

from quba_ui.fast.qbrect.qbrect import QbRect
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.raylib import quba_raylib as q

import qb_capi_consumer as sib

from bridge_support import Pair, raylib, refused_for_null_slot, tb_entries  # noqa: F401  (raylib: autouse)
from support import capsule_context, capsule_destructor, capsule_name, capsule_pointer

SHADER = "struct __pyx_obj_7quba_ui_4fast_8qbshader_8qbshader_QbShader *"
VEC2 = "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *"
RECT = "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *"
RTEX = "struct __pyx_obj_7quba_ui_4fast_11qbrendertex_13qb_render_tex_QbRenderTexture *"
SKIP = "int __pyx_skip_dispatch"

TABLE = [
    ("begin_qbshader_mode", f"PyObject *({SHADER})"),
    ("get_qbshader_location", f"int ({SHADER}, PyObject *, {SKIP})"),
    ("c_clear_background", "void (PyObject *)"),
    ("c_draw_texture_rec", "void (PyObject *, PyObject *, PyObject *, PyObject *)"),
    ("c_draw_texture_pro", "void (PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *)"),
    ("draw_texture_pro", f"void (PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *, {SKIP})"),
    ("draw_texture_rec", f"void (PyObject *, PyObject *, PyObject *, PyObject *, {SKIP})"),
    ("c_draw_texture_vec", "void (PyObject *, PyObject *, PyObject *, int)"),
    ("draw_texture_vec", f"void (PyObject *, PyObject *, PyObject *, int, {SKIP})"),
    ("begin_texture_mode", f"void (PyObject *, {SKIP})"),
    ("clear_background", f"void (PyObject *, {SKIP})"),
    ("init_raylib_pointers", f"void (PyObject *, {SKIP})"),
    ("c_draw_texture_qbvec", f"void (PyObject *, {VEC2}, {RECT}, int)"),
    ("begin_drawing", f"void ({SKIP})"),
    ("end_blend_mode", f"void ({SKIP})"),
    ("end_drawing", f"void ({SKIP})"),
    ("end_shader_mode", f"void ({SKIP})"),
    ("end_texture_mode", f"void ({SKIP})"),
    ("begin_blend_mode", f"void (int, {SKIP})"),
    ("c_draw_qbtexture_qbvec", f"void ({RTEX}, {VEC2}, {RECT}, int)"),
    ("set_qbshader_value_vec2_tuple", f"void ({SHADER}, int, PyObject *, {SKIP})"),
    ("set_qbshader_value_vec4_tuple", f"void ({SHADER}, int, PyObject *, {SKIP})"),
    ("set_qbshader_value", f"void ({SHADER}, int, PyObject *, int, {SKIP})"),
    ("set_qbshader_value_float", f"void ({SHADER}, int, float, {SKIP})"),
    ("set_qbshader_value_int", f"void ({SHADER}, int, int, {SKIP})"),
    ("set_qbshader_value_vec4_v",
     f"void ({SHADER}, int, std::vector<__pyx_t_7quba_ui_4fast_6raylib_11quba_raylib_Vector4> , {SKIP})"),
    ("set_qbshader_value_float_v", f"void ({SHADER}, int, std::vector<float> , {SKIP})"),
    ("set_qbshader_value_vec2_qbvec", f"void ({SHADER}, int, {VEC2}, {SKIP})"),
]

TEX = BindingTexture(9, 64, 32, 2, 7)
TEX_REC = Texture2D(9, 64, 32, 2, 7)


# ---- the table ----------------------------------------------------------------------

def test_names_in_order():
    assert type(q.__pyx_capi__) is dict
    assert list(q.__pyx_capi__) == [name for name, _ in TABLE]


@pytest.mark.parametrize("name, signature", TABLE, ids=[n for n, _ in TABLE])
def test_capsule_named_by_signature(name, signature):
    capsule = q.__pyx_capi__[name]
    assert type(capsule).__name__ == "PyCapsule"
    assert capsule_name(capsule) == signature.encode()
    assert capsule_pointer(capsule, signature.encode())
    assert capsule_context(capsule) is None
    assert capsule_destructor(capsule) is None


def test_every_entry_has_its_own_address():
    addresses = {capsule_pointer(q.__pyx_capi__[n], s.encode()) for n, s in TABLE}
    assert len(addresses) == len(TABLE)


def test_sibling_binds_the_published_addresses():
    signatures = dict(TABLE)
    assert sib.bound == {n: capsule_pointer(q.__pyx_capi__[n], signatures[n].encode())
                         for n in sib.bound}


@pytest.mark.parametrize("name, signature, exc, message", [
    ("begin_blend_mode", f"void ({SKIP})", TypeError,
     "C function quba_ui.fast.raylib.quba_raylib.begin_blend_mode has wrong signature "
     f"(expected void ({SKIP}), got void (int, {SKIP}))"),
    ("c_draw_texture_vec", "void (PyObject *, PyObject *, PyObject *, int) ", TypeError,
     "C function quba_ui.fast.raylib.quba_raylib.c_draw_texture_vec has wrong signature "
     "(expected void (PyObject *, PyObject *, PyObject *, int) , got void (PyObject *, PyObject *, PyObject *, int))"),
    ("draw_texture_rec_ez", "void (PyObject *, PyObject *, PyObject *)", ImportError,
     "quba_ui.fast.raylib.quba_raylib does not export expected C function draw_texture_rec_ez"),
])
def test_importer_checks(name, signature, exc, message):
    with pytest.raises(exc) as ei:
        sib.bind_entry(name, signature)
    assert str(ei.value) == message


# ---- native entries behave as the Python forms -----------------------------------------

SRC, DST, POS, COL = (0, 0, 16, 8), (1, 2, 3, 4), (5.5, -6), (300, 2, 3)
PAIRS = [
    ("c_clear_background", lambda: sib.c_clear_background(COL), lambda: q.clear_background(COL)),
    ("clear_background", lambda: sib.clear_background((1, 2, 3, 4), 0), lambda: q.clear_background((1, 2, 3, 4))),
    ("c_draw_texture_rec", lambda: sib.c_draw_texture_rec(TEX, SRC, POS, COL),
     lambda: q.draw_texture_rec(TEX, SRC, POS, COL)),
    ("draw_texture_rec", lambda: sib.draw_texture_rec(TEX, SRC, POS, COL, 0),
     lambda: q.draw_texture_rec(TEX, SRC, POS, COL)),
    ("c_draw_texture_vec", lambda: sib.c_draw_texture_vec(TEX, POS, COL, 2),
     lambda: q.draw_texture_vec(TEX, POS, COL, True)),
    ("c_draw_texture_vec-unflipped", lambda: sib.c_draw_texture_vec(TEX, POS, COL, 0),
     lambda: q.draw_texture_vec(TEX, POS, COL, False)),
    ("draw_texture_vec", lambda: sib.draw_texture_vec(TEX, POS, COL, -1, 0),
     lambda: q.draw_texture_vec(TEX, POS, COL, True)),
    ("c_draw_texture_qbvec", lambda: sib.c_draw_texture_qbvec(TEX, QbVector2(1, 2), QbRect(1, 2, 3, 4), 1),
     lambda: q.draw_texture_qbvec(TEX, QbVector2(1, 2), QbRect(1, 2, 3, 4), True)),
    ("c_draw_texture_pro", lambda: sib.c_draw_texture_pro(TEX, SRC, DST, POS, 0.1, COL),
     lambda: q.draw_texture_pro(TEX, SRC, DST, POS, 0.1, COL)),
    ("draw_texture_pro", lambda: sib.draw_texture_pro(TEX, SRC, DST, POS, -90.0, COL, 0),
     lambda: q.draw_texture_pro(TEX, SRC, DST, POS, -90, COL)),
    ("begin_blend_mode", lambda: sib.begin_blend_mode(-7, 0), lambda: q.begin_blend_mode(-7)),
    ("end_blend_mode", lambda: sib.end_blend_mode(0), lambda: q.end_blend_mode()),
    ("begin_texture_mode", lambda: sib.begin_texture_mode(
        BindingRenderTexture(5, BindingTexture(1, 2, 3, 4, 5), BindingTexture(6, 7, 8, 9, 10)), 0),
     lambda: q.begin_texture_mode(
         BindingRenderTexture(5, BindingTexture(1, 2, 3, 4, 5), BindingTexture(6, 7, 8, 9, 10)))),
    ("end_texture_mode", lambda: sib.end_texture_mode(0), lambda: q.end_texture_mode()),
]


@pytest.mark.parametrize("native, python", [p[1:] for p in PAIRS], ids=[p[0] for p in PAIRS])
def test_native_entry_makes_the_python_forms_call(native, python):
    assert native() is None
    got = rlrec.calls()
    rlrec.reset()
    python()
    assert len(got) == 1
    assert got == rlrec.calls()


@pytest.mark.parametrize("call", [
    lambda skip: sib.draw_texture_rec(TEX, SRC, POS, COL, skip),
    lambda skip: sib.draw_texture_vec(TEX, POS, COL, 1, skip),
    lambda skip: sib.draw_texture_pro(TEX, SRC, DST, POS, 1.0, COL, skip),
    lambda skip: sib.clear_background(COL, skip),
    lambda skip: sib.begin_blend_mode(3, skip),
    lambda skip: sib.end_blend_mode(skip),
    lambda skip: sib.end_texture_mode(skip),
])
def test_dispatch_flag_is_ignored(call):
    call(0)
    call(1)
    call(-5)
    first, *rest = rlrec.calls()
    assert rest == [first, first]


def test_native_entries_take_tuple_subclasses():
    sib.c_draw_texture_rec(TEX, Rectangle(0, 0, 1, 2), Pair(3, 4), Color(5, 6, 7, 8))
    assert rlrec.calls() == [("DrawTextureRec", (TEX_REC, Rectangle(0, 0, 1, 2), Vector2(3, 4), Color(5, 6, 7, 8)))]


# ---- careless siblings get exceptions --------------------------------------------------

NONE_SUB = "'NoneType' object is not subscriptable"
CARELESS = [
    ("c_clear_background-none", lambda: sib.c_clear_background(None), TypeError, NONE_SUB, ["c_clear_background"]),
    ("c_clear_background-list", lambda: sib.c_clear_background([1, 2, 3]), TypeError, "Expected tuple, got list",
     ["c_clear_background"]),
    ("clear_background-short", lambda: sib.clear_background((1, 2), 0), TypeError,
     "tuple of at least 3 items expected, got 2", ["clear_background", "c_clear_background"]),
    ("c_draw_texture_rec-texture", lambda: sib.c_draw_texture_rec(None, SRC, POS, COL), AttributeError,
     "'NoneType' object has no attribute 'id'", ["c_draw_texture_rec", "_get_c_texture"]),
    ("c_draw_texture_rec-source", lambda: sib.c_draw_texture_rec(TEX, None, POS, COL), TypeError, NONE_SUB,
     ["c_draw_texture_rec", "set_rectangle_1tuple"]),
    ("c_draw_texture_rec-source-list", lambda: sib.c_draw_texture_rec(TEX, [0, 0, 1, 1], POS, COL), TypeError,
     "Expected tuple, got list", ["c_draw_texture_rec", "set_rectangle_1tuple"]),
    ("draw_texture_rec-position", lambda: sib.draw_texture_rec(TEX, SRC, None, COL, 0), TypeError, NONE_SUB,
     ["draw_texture_rec", "c_draw_texture_rec"]),
    ("draw_texture_rec-color", lambda: sib.draw_texture_rec(TEX, SRC, POS, (), 0), TypeError,
     "tuple of at least 3 items expected, got 0", ["draw_texture_rec", "c_draw_texture_rec"]),
    ("c_draw_texture_vec-position", lambda: sib.c_draw_texture_vec(TEX, (1,), COL, 0), TypeError,
     "tuple of at least 2 items expected, got 1", ["c_draw_texture_vec"]),
    ("draw_texture_vec-color", lambda: sib.draw_texture_vec(TEX, POS, None, 0, 0), TypeError, NONE_SUB,
     ["draw_texture_vec", "c_draw_texture_vec"]),
    ("c_draw_texture_qbvec-position", lambda: sib.c_draw_texture_qbvec(TEX, None, QbRect(0, 0, 0, 0), 0),
     AttributeError, "'NoneType' object has no attribute 'x'", ["c_draw_texture_qbvec", "set_vector2_qbvector2"]),
    ("c_draw_texture_qbvec-color", lambda: sib.c_draw_texture_qbvec(TEX, QbVector2(0, 0), None, 0), TypeError,
     NONE_SUB, ["c_draw_texture_qbvec"]),
    ("c_draw_texture_pro-dest", lambda: sib.c_draw_texture_pro(TEX, SRC, (1, 2, 3), POS, 0, COL), TypeError,
     "tuple of at least 4 items expected, got 3", ["c_draw_texture_pro", "set_rectangle_1tuple"]),
    ("draw_texture_pro-origin", lambda: sib.draw_texture_pro(TEX, SRC, DST, None, 0, COL, 0), TypeError, NONE_SUB,
     ["draw_texture_pro", "c_draw_texture_pro"]),
    ("begin_texture_mode-none", lambda: sib.begin_texture_mode(None, 0), AttributeError,
     "'NoneType' object has no attribute 'id'", ["begin_texture_mode", "_get_c_render_texture"]),
    ("c_draw_qbtexture_qbvec-none", lambda: sib.c_draw_qbtexture_qbvec(None, QbVector2(0, 0), QbRect(0, 0, 0, 0), 0),
     AttributeError, "'NoneType' object has no attribute 'c_get_texture'", ["c_draw_qbtexture_qbvec"]),
]


@pytest.mark.parametrize("call, exc, message, entries", [c[1:] for c in CARELESS], ids=[c[0] for c in CARELESS])
def test_careless_sibling_gets_an_exception(call, exc, message, entries):
    with pytest.raises(exc) as ei:
        call()
    assert str(ei.value) == message
    assert tb_entries(ei) == entries
    assert rlrec.calls() == []


@pytest.mark.parametrize("slot, call, entries", [
    ("ClearBackground", lambda: sib.c_clear_background(COL), ["c_clear_background"]),
    ("ClearBackground", lambda: sib.clear_background(COL, 0), ["clear_background", "c_clear_background"]),
    ("DrawTextureRec", lambda: sib.draw_texture_vec(TEX, POS, COL, 0, 0), ["draw_texture_vec", "c_draw_texture_vec"]),
    ("DrawTextureRec", lambda: sib.c_draw_texture_qbvec(TEX, QbVector2(0, 0), QbRect(0, 0, 0, 0), 0),
     ["c_draw_texture_qbvec"]),
    ("DrawTexturePro", lambda: sib.c_draw_texture_pro(TEX, SRC, DST, POS, 0, COL), ["c_draw_texture_pro"]),
    ("BeginBlendMode", lambda: sib.begin_blend_mode(1, 0), ["begin_blend_mode"]),
    ("EndTextureMode", lambda: sib.end_texture_mode(0), ["end_texture_mode"]),
])
def test_native_entry_with_a_null_slot(slot, call, entries):
    ei = refused_for_null_slot(slot, call)
    assert tb_entries(ei) == entries


# ---- c_draw_qbtexture_qbvec -------------------------------------------------------------

def target(texture=TEX):
    return BindingRenderTexture(1, texture, BindingTexture(2, 64, 32, 1, 19))


@pytest.mark.parametrize("flip, height", [(0, 32), (1, -32), (-3, -32)])
def test_qbtexture_draws_the_targets_colour_texture(flip, height):
    calls = sib.get_texture_calls()
    sib.c_draw_qbtexture_qbvec(sib.FakeRenderTexture(target()), QbVector2(10, 20), QbRect(1, 2, 3, 4), flip)
    assert sib.get_texture_calls() == calls + 1
    assert rlrec.calls() == [("DrawTextureRec", (TEX_REC, Rectangle(0, 0, 64, height),
                                                 Vector2(f32(10.01), f32(20.01)), Color(1, 2, 3, 4)))]


def test_qbtexture_without_a_render_target():
    rt = sib.FakeRenderTexture(None)
    with pytest.raises(AttributeError) as ei:
        sib.c_draw_qbtexture_qbvec(rt, QbVector2(0, 0), QbRect(0, 0, 0, 0), 0)
    assert str(ei.value) == "'NoneType' object has no attribute 'texture'"
    assert tb_entries(ei) == ["c_draw_qbtexture_qbvec"]
    assert rlrec.calls() == []


@pytest.mark.parametrize("texture, position, color, exc, message, entries", [
    (BindingTexture(-1, 1, 1, 1, 1), QbVector2(0, 0), QbRect(0, 0, 0, 0), OverflowError,
     "can't convert negative value to unsigned int", ["_get_c_texture"]),
    (TEX, None, QbRect(0, 0, 0, 0), AttributeError, "'NoneType' object has no attribute 'x'",
     ["set_vector2_qbvector2"]),
    (TEX, QbVector2(0, 0), None, TypeError, NONE_SUB, []),
], ids=["texture", "position", "color"])
def test_qbtexture_failures_release_the_texture(texture, position, color, exc, message, entries):
    rt = sib.FakeRenderTexture(target(texture))
    before = sys.getrefcount(texture)
    with pytest.raises(exc) as ei:
        sib.c_draw_qbtexture_qbvec(rt, position, color, 0)
    assert str(ei.value) == message
    assert tb_entries(ei) == ["c_draw_qbtexture_qbvec", "c_draw_texture_qbvec"] + entries
    del ei
    assert sys.getrefcount(texture) == before
    assert rlrec.calls() == []


def test_qbtexture_releases_the_texture_after_drawing():
    texture = BindingTexture(3, 4, 5, 6, 7)
    rt = sib.FakeRenderTexture(target(texture))
    before = sys.getrefcount(texture)
    for _ in range(10):
        sib.c_draw_qbtexture_qbvec(rt, QbVector2(0, 0), QbRect(0, 0, 0, 0), 0)
    assert sys.getrefcount(texture) == before
    assert len(rlrec.calls()) == 10


def test_qbtexture_null_slot():
    q.init_raylib_pointers({"DrawTextureRec": 0})
    texture = BindingTexture(3, 4, 5, 6, 7)
    before = sys.getrefcount(texture)
    with pytest.raises(RuntimeError) as ei:
        sib.c_draw_qbtexture_qbvec(sib.FakeRenderTexture(target(texture)), QbVector2(0, 0), QbRect(0, 0, 0, 0), 0)
    assert tb_entries(ei) == ["c_draw_qbtexture_qbvec", "c_draw_texture_qbvec"]
    del ei
    assert sys.getrefcount(texture) == before
