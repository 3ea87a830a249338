"""clear, fill and fast_clear: call sequences, failures and argument handling."""
import pytest

from rlrec import Call, Color

from rtex_support import (END_TARGET, NOT_LOADED, QbRenderTexture, begin_target, calls, fresh, make, rl,
                               slot, tb_names)


def cleared(color):
    return Call("ClearBackground", (color,))


@pytest.mark.parametrize("method", ["clear", "fill"])
@pytest.mark.parametrize("color, rgba", [
    ((0, 0, 0), Color(0, 0, 0, 255)),
    ((1, 2, 3, 4), Color(1, 2, 3, 4)),
    ((300, -1, 2.9), Color(44, 255, 2, 255)),
])
def test_clear_and_fill_clear_this_target(rl, method, color, rgba):
    obj = make()
    fresh()
    assert getattr(obj, method)(color) is None
    assert calls() == [begin_target(obj), cleared(rgba), END_TARGET]


def test_clear_by_keyword(rl):
    obj = make()
    fresh()
    obj.clear(color=(1, 1, 1))
    assert len(calls()) == 3


def test_fast_clear_clears_the_current_target(rl):
    obj, other = make(), make(2, 2)
    fresh()
    with other:
        obj.fast_clear((0, 0, 0, 0))
    assert calls() == [begin_target(other), cleared(Color(0, 0, 0, 0)), END_TARGET]


def test_fast_clear_still_checks_its_own_object(rl):
    obj, other = make(), make(2, 2)
    obj.kill()
    fresh()
    with other:
        with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
            obj.fast_clear((0, 0, 0, 0))
    assert calls() == [begin_target(other), END_TARGET]


@pytest.mark.parametrize("method", ["clear", "fill"])
def test_clear_failure_leaves_the_target_begun(rl, method):
    obj = make()
    fresh()
    with pytest.raises(TypeError) as e:
        getattr(obj, method)(("red", 0, 0))
    assert calls() == [begin_target(obj)]
    assert tb_names(e)[:4] == [f"QbRenderTexture.{method}", f"QbRenderTexture.{method}",
                               "QbRenderTexture.c_clear", "QbRenderTexture.c_fast_clear"]


def test_clear_target_failure(rl):
    obj = make()
    obj.render_texture = 5
    fresh()
    with pytest.raises(AttributeError):
        obj.clear((0, 0, 0))
    assert calls() == []


@pytest.mark.parametrize("method", ["clear", "fast_clear", "fill"])
@pytest.mark.parametrize("color, message", [
    ([0, 0, 0], "Argument 'color' has incorrect type (expected tuple, got list)"),
    (None, "Argument 'color' must not be None"),
    ((0, 0), "tuple of at least 3 items expected, got 2"),
])
def test_argument_errors_begin_nothing(rl, method, color, message):
    obj = make()
    fresh()
    with pytest.raises(TypeError) as e:
        getattr(obj, method)(color)
    assert str(e.value) == message
    assert calls() == []


@pytest.mark.parametrize("method", ["clear", "fast_clear", "fill"])
def test_argument_errors_come_before_the_loaded_check(method):
    obj = QbRenderTexture.__new__(QbRenderTexture)
    with pytest.raises(TypeError, match="^Argument 'color' has incorrect type"):
        getattr(obj, method)([0, 0, 0])


def test_slot4_c_clear_runs_without_the_check(rl):
    obj = make()
    obj.loaded = False
    fresh()
    slot(4)(obj, (5, 5, 5))
    assert calls() == [begin_target(obj), cleared(Color(5, 5, 5, 255)), END_TARGET]


def test_slot3_c_fast_clear(rl):
    obj = make()
    fresh()
    slot(3)(obj, (5, 5, 5, 5))
    assert calls() == [cleared(Color(5, 5, 5, 5))]
