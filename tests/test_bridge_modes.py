"""Blend and texture modes and the background clear, through the recording raylib."""

import pytest

import rlrec
from rlrec import BindingRenderTexture, BindingTexture, Color, RenderTexture2D, Texture2D

from quba_ui.fast.raylib import quba_raylib as q

from bridge_support import NO_MEMORY, raylib, refused_for_null_slot, tb_entries  # noqa: F401  (raylib: autouse)
from support import BLEND_MODES, REFUSED_BLEND_MODES, allocated_during

TARGET = BindingRenderTexture(3, BindingTexture(10, 64, 32, 1, 7), BindingTexture(11, 64, 32, 1, 19))
TARGET_REC = RenderTexture2D(3, Texture2D(10, 64, 32, 1, 7), Texture2D(11, 64, 32, 1, 19))


class BoolInt(int):
    pass


class IntSubclassFromInt:
    def __int__(self):
        return BoolInt(4)


# ---- begin_blend_mode / end_blend_mode ------------------------------------------

@pytest.mark.parametrize("mode, passed", BLEND_MODES)
def test_begin_blend_mode_passes_the_mode(mode, passed):
    assert q.begin_blend_mode(mode) is None
    assert q.begin_blend_mode(mode=mode) is None
    assert rlrec.calls() == [("BeginBlendMode", (passed,))] * 2


def test_begin_blend_mode_int_subclass_from_int_warns_and_passes():
    with pytest.warns(DeprecationWarning, match=r"__int__ returned non-int \(type BoolInt\)\.  The ability"):
        q.begin_blend_mode(IntSubclassFromInt())
    assert rlrec.calls() == [("BeginBlendMode", (4,))]


@pytest.mark.parametrize("mode, exc, message", REFUSED_BLEND_MODES)
def test_begin_blend_mode_refuses(mode, exc, message):
    with pytest.raises(exc) as ei:
        q.begin_blend_mode(mode)
    assert str(ei.value) == message
    assert tb_entries(ei) == ["begin_blend_mode"]
    assert rlrec.calls() == []


@pytest.mark.parametrize("call, names", [
    (q.end_blend_mode, ["EndBlendMode"]),
    (q.end_texture_mode, ["EndTextureMode"]),
    (lambda: (q.end_blend_mode(), q.end_blend_mode(), q.begin_blend_mode(0), q.begin_blend_mode(1)),
     ["EndBlendMode", "EndBlendMode", "BeginBlendMode", "BeginBlendMode"]),
    (lambda: (q.begin_texture_mode(TARGET), q.begin_texture_mode(TARGET), q.end_texture_mode()),
     ["BeginTextureMode", "BeginTextureMode", "EndTextureMode"]),
], ids=["end-blend", "end-texture", "unbalanced-blend", "nested-texture"])
def test_modes_are_passed_on_unpaired(call, names):
    call()
    assert rlrec.names() == names


# ---- begin_texture_mode / end_texture_mode ----------------------------------------

def test_begin_texture_mode_passes_the_whole_target():
    assert q.begin_texture_mode(TARGET) is None
    assert q.begin_texture_mode(target=TARGET) is None
    assert rlrec.calls() == [("BeginTextureMode", (TARGET_REC,))] * 2


def test_begin_texture_mode_with_a_binding_target():
    rl = rlrec.RecordingRl()
    target = rl.load_render_texture(20, 10)
    rlrec.reset()
    q.begin_texture_mode(target)
    assert rlrec.calls() == [("BeginTextureMode", (rlrec.record_of(target),))]


def test_begin_texture_mode_target_without_depth():
    class NoDepth:
        id = 1
        texture = BindingTexture(1, 1, 1, 1, 1)

    with pytest.raises(AttributeError) as ei:
        q.begin_texture_mode(NoDepth())
    assert str(ei.value) == "'NoDepth' object has no attribute 'depth'"
    assert tb_entries(ei) == ["begin_texture_mode", "begin_texture_mode", "_get_c_render_texture"]
    assert rlrec.calls() == []


def test_begin_texture_mode_none():
    with pytest.raises(AttributeError) as ei:
        q.begin_texture_mode(None)
    assert str(ei.value) == "'NoneType' object has no attribute 'id'"
    assert rlrec.calls() == []


# ---- clear_background --------------------------------------------------------------

@pytest.mark.parametrize("color, tint", [
    ((0, 0, 0), (0, 0, 0, 255)),
    ((10, 20, 30, 0), (10, 20, 30, 0)),
    ((10, 20, 30, 40, 50), (10, 20, 30, 40)),
    ((300, 256, -1, 255.9), (44, 0, 255, 255)),
])
def test_clear_background(color, tint):
    assert q.clear_background(color) is None
    assert q.clear_background(color=color) is None
    assert rlrec.calls() == [("ClearBackground", (Color(*tint),))] * 2


class RGB(tuple):
    pass


@pytest.mark.parametrize("color, got", [([0, 0, 0], "list"), (RGB((0, 0, 0)), "RGB"), ("abc", "str"),
                                        (Color(0, 0, 0, 0), "Color")])
def test_clear_background_color_must_be_exactly_a_tuple(color, got):
    with pytest.raises(TypeError) as ei:
        q.clear_background(color)
    assert str(ei.value) == f"Argument 'color' has incorrect type (expected tuple, got {got})"
    assert tb_entries(ei) == ["clear_background"]
    assert rlrec.calls() == []


@pytest.mark.parametrize("color, exc, message", [
    (None, TypeError, "'NoneType' object is not subscriptable"),
    ((1, 2), TypeError, "tuple of at least 3 items expected, got 2"),
    (("a", 0, 0), TypeError, "must be real number, not str"),
])
def test_clear_background_conversion_failures(color, exc, message):
    with pytest.raises(exc) as ei:
        q.clear_background(color)
    assert str(ei.value) == message
    assert tb_entries(ei) == ["clear_background", "clear_background", "c_clear_background"]
    assert rlrec.calls() == []


# ---- raylib slots ---------------------------------------------------------------------

MODE_CALLS = [
    ("BeginBlendMode", lambda: q.begin_blend_mode(1), ["begin_blend_mode", "begin_blend_mode"]),
    ("EndBlendMode", lambda: q.end_blend_mode(), ["end_blend_mode", "end_blend_mode"]),
    ("BeginTextureMode", lambda: q.begin_texture_mode(TARGET), ["begin_texture_mode", "begin_texture_mode"]),
    ("EndTextureMode", lambda: q.end_texture_mode(), ["end_texture_mode", "end_texture_mode"]),
    ("ClearBackground", lambda: q.clear_background((1, 2, 3)),
     ["clear_background", "clear_background", "c_clear_background"]),
]


@pytest.mark.parametrize("slot, call, entries", MODE_CALLS, ids=[c[0] for c in MODE_CALLS])
def test_null_slot_is_refused(slot, call, entries):
    ei = refused_for_null_slot(slot, call)
    assert tb_entries(ei) == entries


@pytest.mark.parametrize("slot, call, entries", MODE_CALLS, ids=[c[0] for c in MODE_CALLS])
def test_exception_left_by_raylib_is_the_calls_failure(slot, call, entries):
    # PyErr_NoMemory in the slot: a "raylib" that leaves an exception pending.
    q.init_raylib_pointers({slot: NO_MEMORY})
    with pytest.raises(MemoryError) as ei:
        call()
    assert tb_entries(ei) == entries[:1]


# ---- allocation ------------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda: q.begin_blend_mode(3), lambda: q.end_blend_mode(), lambda: q.begin_texture_mode(TARGET),
    lambda: q.end_texture_mode(), lambda: q.clear_background((1.5, 2, 3.5, 4)),
], ids=["begin-blend", "end-blend", "begin-texture", "end-texture", "clear"])
def test_modes_allocate_nothing(call):
    assert allocated_during(call) == 0
    assert len(rlrec.calls()) == 3
