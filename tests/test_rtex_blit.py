"""Blits of render textures and textures: the exact raylib call sequence of
each form, of each failure (what stays begun), and argument handling."""
import pytest

import rlrec
from rlrec import Call, Color, Rectangle, Vector2, f32

from rtex_support import (BLEND0, END_BLEND, END_TARGET, NOT_LOADED, QbRect, QbRenderTexture, QbVector2,
                               WHITE, begin_target, calls, draw_rec, fresh, make, rl, slot, tb_names, tex)

from support import BLEND_MODES, REFUSED_BLEND_MODES

V2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"
RT = "quba_ui.fast.qbrendertex.qb_render_tex.QbRenderTexture"


@pytest.fixture
def pair(rl):
    """(target 64x32, source 16x8), the log emptied."""
    dst, src = make(64, 32), make(16, 8)
    fresh()
    return dst, src


class Display:
    def __init__(self, fail=None):
        self.got, self.fail = [], fail

    def fast_blit_pro(self, texture, dest, flip, color):
        self.got.append((texture, dest, flip, color))
        rlrec.note("fast_blit_pro")
        if self.fail:
            raise self.fail
        return "ignored"


@pytest.fixture
def display(monkeypatch):
    from quba_ui.core.state import quba_state
    d = Display()
    monkeypatch.setattr(quba_state.window, "display", d)
    return d


PRO = Call("fast_blit_pro", (0, 0))


def checked(dst, *inner, mode=0):
    return [Call("BeginBlendMode", (mode,)), begin_target(dst), *inner, END_TARGET, END_BLEND]


# ---- blit and fast_blit -------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, rect, pos, tint", [
    ({}, (16, -8), (10, 20), WHITE),
    ({"flip": False}, (16, 8), (10, 20), WHITE),
    ({"flip": None}, (16, 8), (10, 20), WHITE),
    ({"color": (1, 2, 3)}, (16, -8), (10, 20), Color(1, 2, 3, 255)),
    ({"color": (1, 2, 3, 4)}, (16, -8), (10, 20), Color(1, 2, 3, 4)),
])
def test_blit_two_item_destination(pair, kwargs, rect, pos, tint):
    dst, src = pair
    assert dst.blit(src, (10, 20), **kwargs) is None
    assert calls() == checked(dst, draw_rec(src, *rect, *pos, tint))


@pytest.mark.parametrize("mode, passed", BLEND_MODES)
def test_blit_blend_mode_is_begun_and_ended(pair, mode, passed):
    dst, src = pair
    dst.blit(src, (0, 0), mode)
    assert calls() == checked(dst, draw_rec(src, 16, -8, 0, 0), mode=passed)


@pytest.mark.parametrize("mode, exc, message", REFUSED_BLEND_MODES)
@pytest.mark.parametrize("method", ["blit", "qbblit"])
def test_refused_blend_mode_begins_nothing(pair, method, mode, exc, message):
    dst, src = pair
    dest = (0, 0) if method == "blit" else QbVector2(0, 0)
    with pytest.raises(exc) as e:
        getattr(dst, method)(src, dest, blend_mode=mode)
    assert str(e.value) == message
    assert tb_names(e) == [f"QbRenderTexture.{method}"]
    assert calls() == []


def test_blit_four_item_destination_draws_at_the_source_size(pair):
    dst, src = pair
    dst.blit(src, (10, 20, 500, 500))
    assert calls() == checked(dst, draw_rec(src, 16, -8, 10, 20))


def test_two_item_form_sizes_from_the_texture_four_item_form_from_size(pair):
    dst, src = pair
    src.size = QbVector2(5, 3)
    dst.blit(src, (0, 0), flip=False)
    dst.blit(src, (0, 0, 1, 1), flip=False)
    assert [c.args[1] for c in calls() if c.name == "DrawTextureRec"] == [Rectangle(0, 0, 16, 8),
                                                                          Rectangle(0, 0, 5, 3)]


def test_fast_blit_draws_into_the_current_target(pair):
    dst, src = pair
    with dst:
        dst.fast_blit(src, (1, 2))
        dst.fast_blit(src, (1, 2, 3, 4), False, (9, 9, 9))
    assert calls() == [begin_target(dst), draw_rec(src, 16, -8, 1, 2),
                       draw_rec(src, 16, 8, 1, 2, Color(9, 9, 9, 255)), END_TARGET]


def test_fast_blit_uses_no_object_of_its_own(rl):
    src = make(4, 4)
    empty = QbRenderTexture.__new__(QbRenderTexture)
    fresh()
    empty.fast_blit(src, (0, 0))
    assert calls() == [draw_rec(src, 4, -4, 0, 0)]


def test_fast_blit_height_read_even_for_two_items(pair):
    dst, src = pair
    src.size = None
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute 'y'$") as e:
        dst.fast_blit(src, (0, 0))
    assert calls() == []
    assert tb_names(e) == ["QbRenderTexture.fast_blit", "QbRenderTexture.c_fast_blit",
                           "QbRenderTexture.height.__get__"]


class NoNeg:
    def __neg__(self):
        raise ArithmeticError("no minus")


class OddHeight(QbRenderTexture):
    height = property(lambda self: NoNeg())


def test_flip_negates_with_python_unary_minus(rl):
    src = OddHeight(QbVector2(2, 2))
    dst = make()
    fresh()
    with pytest.raises(ArithmeticError):
        dst.fast_blit(src, (0, 0))
    dst.fast_blit(src, (0, 0), flip=False)
    assert [c.name for c in calls()] == ["DrawTextureRec"]


# ---- failures of blit: what stays begun ----------------------------------------------------------

def test_bad_destination_length(pair):
    dst, src = pair
    with pytest.raises(ValueError) as e:
        dst.blit(src, (1, 2, 3))
    assert str(e.value) == "Invalid dest argument - (1, 2, 3), must be (x, y) or (x, y, width, height)"
    assert calls() == [BLEND0, begin_target(dst)]
    assert tb_names(e) == ["QbRenderTexture.blit", "QbRenderTexture.c_fast_blit"]


@pytest.mark.parametrize("dest", [(), (1,), (1, 2, 3, 4, 5)])
def test_fast_blit_bad_destination_length(pair, dest):
    dst, src = pair
    with pytest.raises(ValueError, match=r"^Invalid dest argument - \(.*\), must be \(x, y\) or"):
        dst.fast_blit(src, dest)
    assert calls() == []


def test_draw_failure_leaves_mode_and_target_begun(pair):
    dst, src = pair
    with pytest.raises(TypeError):
        dst.blit(src, (0, "x"))
    assert calls() == [BLEND0, begin_target(dst)]


def test_target_failure_leaves_the_blend_mode_begun(pair):
    dst, src = pair
    dst.render_texture = object()
    with pytest.raises(AttributeError):
        dst.blit(src, (0, 0))
    assert calls() == [BLEND0]


def test_texture_read_failure(pair):
    dst, src = pair
    src.render_texture = None
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute 'texture'$"):
        dst.blit(src, (0, 0))
    assert calls() == [BLEND0, begin_target(dst)]


@pytest.mark.parametrize("call, message", [
    (lambda d, s: d.blit(s, [1, 2]), "Argument 'dest' has incorrect type (expected tuple, got list)"),
    (lambda d, s: d.blit(s, None), "Argument 'dest' has incorrect type (expected tuple, got NoneType)"),
    (lambda d, s: d.blit(None, (0, 0)), f"Argument 'qb_texture' has incorrect type (expected {RT}, got NoneType)"),
    (lambda d, s: d.blit(s, (0, 0), color=[1, 2, 3]),
     "Argument 'color' has incorrect type (expected tuple, got list)"),
    (lambda d, s: d.blit(s, rlrec.Vector2(0, 0)), "Argument 'dest' has incorrect type (expected tuple, got Vector2)"),
    (lambda d, s: d.fast_blit(s, None), "object of type 'NoneType' has no len()"),
    (lambda d, s: d.blit(s, (0, 0), "0"), "an integer is required"),
])
def test_argument_errors_begin_nothing(pair, call, message):
    dst, src = pair
    with pytest.raises(TypeError) as e:
        call(dst, src)
    assert str(e.value) == message
    assert calls() == []


def test_fast_blit_of_none_reads_height_of_none(pair):
    dst, _ = pair
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute 'height'$"):
        dst.fast_blit(None, (0, 0))
    assert calls() == []


class Boom:
    def __bool__(self):
        raise ZeroDivisionError("flip")

    def __int__(self):
        raise OverflowError("mode")


def test_argument_handling_order(pair):
    dst, _ = pair
    # blend_mode, then flip, then the type tests in parameter order
    with pytest.raises(OverflowError, match="mode"):
        dst.blit(None, None, Boom(), Boom())
    with pytest.raises(ZeroDivisionError, match="flip"):
        dst.blit(None, None, 0, Boom())
    with pytest.raises(TypeError, match="'qb_texture'"):
        dst.blit(None, None, 0, True, [])
    with pytest.raises(TypeError, match="'dest'"):
        make().blit(make(), None, 0, True, [])
    # all of it before the loaded check
    dst.kill()
    with pytest.raises(TypeError, match="'dest'"):
        dst.blit(make(), [0, 0])


def test_named_tuple_destination_is_refused(pair):
    dst, src = pair
    with pytest.raises(TypeError, match="^Argument 'dest' has incorrect type"):
        dst.fast_blit(src, rlrec.Vector2(1, 2))


# ---- colours that are None or too short: refused before anything is begun ---------------------

@pytest.mark.parametrize("color, exc, message", [
    (None, TypeError, "Argument 'color' must not be None"),
    ((), TypeError, "tuple of at least 3 items expected, got 0"),
    ((1, 2), TypeError, "tuple of at least 3 items expected, got 2"),
])
@pytest.mark.parametrize("method", ["blit", "fast_blit"])
def test_colours_the_bridge_cannot_read(pair, method, color, exc, message):
    dst, src = pair
    with pytest.raises(exc) as e:
        getattr(dst, method)(src, (0, 0), color=color)
    assert str(e.value) == message
    assert calls() == []


def test_none_tint_for_qbblit(pair):
    dst, src = pair
    with pytest.raises(TypeError, match="^Argument 'color' must not be None$"):
        dst.qbblit(src, QbVector2(0, 0), color=None)
    assert calls() == []


@pytest.mark.parametrize("color, message", [
    (None, "Argument 'color' must not be None"),
    ((0, 0), "tuple of at least 3 items expected, got 2"),
])
@pytest.mark.parametrize("index, args", [(0, ("src", (0, 0), 1)), (3, ()), (4, ())])
def test_native_slots_refuse_colours_the_bridge_cannot_read(pair, index, args, color, message):
    dst, src = pair
    args = tuple(src if a == "src" else a for a in args)
    with pytest.raises(TypeError) as e:
        slot(index)(dst, *args, color)
    assert str(e.value) == message
    assert calls() == []


# ---- qbblit -------------------------------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, height, tint", [
    ({}, -8, Color(255, 255, 255, 0)),
    ({"flip": False}, 8, Color(255, 255, 255, 0)),
    ({"color": QbRect(1, 2, 3, 4)}, -8, Color(1, 2, 3, 4)),
])
def test_qbblit(pair, kwargs, height, tint):
    dst, src = pair
    assert dst.qbblit(src, QbVector2(3, 4), **kwargs) is None
    assert calls() == checked(dst, Call("DrawTextureRec", (tex(src), Rectangle(0, 0, 16, height),
                                                           Vector2(f32(3.01), f32(4.01)), tint)))


@pytest.mark.parametrize("mode, passed", BLEND_MODES)
def test_qbblit_blend_mode(pair, mode, passed):
    dst, src = pair
    dst.qbblit(src, QbVector2(0, 0), mode)
    assert calls()[0] == Call("BeginBlendMode", (passed,)) and calls()[-1] == END_BLEND


def test_qbblit_source_without_target(pair):
    dst, src = pair
    src.render_texture = None
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute 'texture'$") as e:
        dst.qbblit(src, QbVector2(0, 0))
    assert calls() == [BLEND0, begin_target(dst)]
    assert tb_names(e)[:2] == ["QbRenderTexture.qbblit", "QbRenderTexture.c_fast_qbblit"]


@pytest.mark.parametrize("call, message", [
    (lambda d, s: d.qbblit(s, (0, 0)), f"Argument 'dest' has incorrect type (expected {V2}, got tuple)"),
    (lambda d, s: d.qbblit(s, None), f"Argument 'dest' has incorrect type (expected {V2}, got NoneType)"),
    (lambda d, s: d.qbblit(None, QbVector2(0, 0)),
     f"Argument 'qb_texture' has incorrect type (expected {RT}, got NoneType)"),
    (lambda d, s: d.qbblit(s, QbVector2(0, 0), color=(1, 2, 3)),
     "Argument 'color' has incorrect type (expected quba_ui.fast.qbrect.qbrect.QbRect, got tuple)"),
])
def test_qbblit_argument_errors(pair, call, message):
    dst, src = pair
    with pytest.raises(TypeError) as e:
        call(dst, src)
    assert str(e.value) == message
    assert calls() == []


@pytest.mark.parametrize("which", ["qb_texture", "dest", "color"])
def test_slot2_refuses_none(pair, which):
    dst, src = pair
    args = {"qb_texture": src, "dest": QbVector2(0, 0), "color": QbRect(1, 1, 1, 1)}
    args[which] = None
    with pytest.raises(TypeError, match=f"^Argument '{which}' must not be None$"):
        slot(2)(dst, args["qb_texture"], args["dest"], 0, 1, args["color"])
    assert calls() == []


# ---- blit_texture and fast_blit_texture ----------------------------------------------------------

def test_blit_texture_hands_the_texture_to_the_display(pair, display):
    dst, src = pair
    t = src.texture
    assert dst.blit_texture(t, (0, 0)) is None
    assert calls() == checked(dst, PRO)
    assert display.got == [(t, (0, 0), True, rlrec.Color(255, 255, 255, 255))]
    assert display.got[0][3] is QbRenderTexture.blit_texture.__defaults__[2]


@pytest.mark.parametrize("args, got", [
    ((None, None, 3, 0, None), (None, None, False, None)),
    (("t", (1, 2, 3, 4), 0, [1]), ("t", (1, 2, 3, 4), True, (255, 255, 255, 255))),
])
def test_blit_texture_passes_arguments_unchanged(pair, display, args, got):
    dst, _ = pair
    dst.blit_texture(*args)
    assert display.got == [got]


def test_blit_texture_bad_destination_after_begin(pair, display):
    dst, src = pair
    with pytest.raises(TypeError) as e:
        dst.blit_texture(src.texture, 5)
    assert str(e.value) == "Expected tuple, got int"
    assert calls() == [BLEND0, begin_target(dst)]
    assert display.got == []


def test_blit_texture_display_failure(pair, display):
    dst, src = pair
    display.fail = OSError("display")
    with pytest.raises(OSError) as e:
        dst.blit_texture(src.texture, (0, 0))
    assert calls() == [BLEND0, begin_target(dst), PRO]
    assert tb_names(e) == ["QbRenderTexture.blit_texture", "QbRenderTexture.c_fast_blit_texture"]


def test_blit_texture_colour_may_be_none_or_short(pair, display):
    dst, src = pair
    dst.fast_blit_texture(src.texture, None, color=None)
    dst.fast_blit_texture(src.texture, None, color=(1,))
    assert [g[3] for g in display.got] == [None, (1,)]


def test_slot1_hands_on_its_arguments(pair, display):
    dst, src = pair
    slot(1)(dst, "t", None, 5, None)
    assert display.got == [("t", None, True, None)]
    assert calls() == [PRO]


def test_fast_blit_texture(pair, display):
    dst, src = pair
    assert dst.fast_blit_texture(src.texture, None, 0) is None
    assert calls() == [PRO]
    assert display.got == [(src.texture, None, False, (255, 255, 255, 255))]
    with pytest.raises(TypeError, match="^Expected tuple, got list$"):
        dst.fast_blit_texture(src.texture, [0, 0])
    assert calls() == [PRO]


@pytest.mark.parametrize("remove, exc, message", [
    ("quba_state", NameError, "name 'quba_state' is not defined"),
    ("display", AttributeError, "'Window' object has no attribute 'display'"),
])
def test_fast_blit_texture_lookups(pair, monkeypatch, remove, exc, message):
    from rtex_support import rtm
    dst, src = pair
    if remove == "quba_state":
        monkeypatch.delattr(rtm, "quba_state")
    else:
        monkeypatch.delattr(rtm.quba_state.window, "display")
    with pytest.raises(exc) as e:
        dst.fast_blit_texture(src.texture, None)
    assert str(e.value) == message


def test_quba_state_is_looked_up_at_each_call(pair, monkeypatch):
    from types import SimpleNamespace
    from rtex_support import rtm
    dst, src = pair
    d = Display()
    monkeypatch.setattr(rtm, "quba_state", SimpleNamespace(window=SimpleNamespace(display=d)))
    dst.fast_blit_texture("tex", (1, 1))
    assert d.got == [("tex", (1, 1), True, (255, 255, 255, 255))]


def test_not_loaded_source_is_not_checked(pair):
    # only the target is checked; a killed source is drawn as the caller asks
    dst, src = pair
    src.kill()
    fresh()
    dst.blit(src, (0, 0))
    assert [c.name for c in calls()] == ["BeginBlendMode", "BeginTextureMode", "DrawTextureRec",
                                         "EndTextureMode", "EndBlendMode"]


def test_not_loaded_target(pair):
    dst, src = pair
    dst.kill()
    fresh()
    with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
        dst.blit(src, (0, 0))
    assert calls() == []
