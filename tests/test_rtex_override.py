"""Python subclasses overriding the overridable slots (5 to 11): a native
caller's dispatch flag 0 runs the override, any other flag the native body."""
import pytest

from rtex_support import (QbRect, QbRenderTexture, QbVector2, calls, fresh, make, rl, slot)

RECT = "quba_ui.fast.qbrect.qbrect.QbRect"


class Logged(QbRenderTexture):
    log = []

    def clear(self, color):
        Logged.log.append(("clear", color))
        return "dropped"

    def fast_clear(self, color):
        Logged.log.append(("fast_clear", color))

    def fill(self, color):
        Logged.log.append(("fill", color))

    def kill(self):
        Logged.log.append(("kill",))

    def get_rect(self):
        Logged.log.append(("get_rect",))
        return QbRect(1, 2, 3, 4)

    def get_height(self):
        Logged.log.append(("get_height",))
        return 7

    def get_width(self):
        Logged.log.append(("get_width",))
        return 8.5


@pytest.fixture
def obj(rl):
    Logged.log.clear()
    o = Logged(QbVector2(10, 20))
    fresh()
    yield o
    Logged.log.clear()


COLOR = (1, 2, 3)

# slot, arguments after self (flag last), what the override logs
CASES = [
    (5, (COLOR,), ("clear", COLOR)),
    (6, (COLOR,), ("fast_clear", COLOR)),
    (7, (COLOR,), ("fill", COLOR)),
    (8, (), ("kill",)),
    (9, (), ("get_rect",)),
    (10, (), ("get_height",)),
    (11, (), ("get_width",)),
]


@pytest.mark.parametrize("index, args, logged", CASES)
def test_flag_zero_runs_the_override(obj, index, args, logged):
    slot(index)(obj, *args, 0)
    assert Logged.log == [logged]
    assert calls() == []


@pytest.mark.parametrize("flag", [1, -1, 7])
@pytest.mark.parametrize("index, args, logged", CASES)
def test_other_flags_run_the_native_body(obj, index, args, logged, flag):
    slot(index)(obj, *args, flag)
    assert Logged.log == []
    native_calls = {5: ["BeginTextureMode", "ClearBackground", "EndTextureMode"], 6: ["ClearBackground"],
                    7: ["BeginTextureMode", "ClearBackground", "EndTextureMode"], 8: ["UnloadRenderTexture"]}
    assert [c.name for c in calls()] == native_calls.get(index, [])


def test_override_results(obj):
    assert slot(10)(obj, 0) == 7.0
    assert slot(11)(obj, 0) == 8.5
    r = slot(9)(obj, 0)
    assert type(r) is QbRect and (r.x, r.w) == (1, 3)
    assert slot(11)(obj, 1) == 10.0 and slot(10)(obj, 1) == 20.0


def test_python_calls_run_the_subclass_method(obj):
    assert obj.clear(COLOR) == "dropped"
    assert obj.get_width() == 8.5
    assert Logged.log == [("clear", COLOR), ("get_width",)]


def test_fill_does_not_go_through_clear(rl):
    class OnlyClear(QbRenderTexture):
        def clear(self, color):
            raise AssertionError("not this one")

    o = OnlyClear(QbVector2(2, 2))
    fresh()
    o.fill(COLOR)
    slot(7)(o, COLOR, 0)
    assert [c.name for c in calls()] == ["BeginTextureMode", "ClearBackground", "EndTextureMode"] * 2


class Plain(QbRenderTexture):
    pass


@pytest.mark.parametrize("index, args", [(5, (COLOR,)), (9, ()), (11, ())])
def test_subclass_without_overrides_runs_native_bodies(rl, index, args):
    o = Plain(QbVector2(3, 4))
    fresh()
    result = slot(index)(o, *args, 0)
    if index == 11:
        assert result == 3.0
    elif index == 9:
        assert type(result) is QbRect and (result.w, result.h) == (3.0, 4.0)
    else:
        assert [c.name for c in calls()] == ["BeginTextureMode", "ClearBackground", "EndTextureMode"]


@pytest.mark.parametrize("value, ok", [(None, True), (QbRect(0, 0, 1, 1), True), ((0, 0, 1, 1), False),
                                       ("r", False)])
def test_get_rect_override_result_type(rl, value, ok):
    class R(QbRenderTexture):
        def get_rect(self):
            return value

    o = R(QbVector2(1, 1))
    if ok:
        assert slot(9)(o, 0) is value
    else:
        with pytest.raises(TypeError) as e:
            slot(9)(o, 0)
        assert str(e.value) == f"Cannot convert {type(value).__name__} to {RECT}"
    assert o.get_rect() is value


def test_get_width_override_returning_a_string(rl):
    class W(QbRenderTexture):
        def get_width(self):
            return "wide"

    o = W(QbVector2(1, 1))
    with pytest.raises(TypeError, match="^must be real number, not str$"):
        slot(11)(o, 0)
    assert o.get_width() == "wide"


def test_override_errors_propagate(rl):
    class K(QbRenderTexture):
        def kill(self):
            raise KeyError("k")

    o = K(QbVector2(1, 1))
    with pytest.raises(KeyError, match="^'k'$"):
        slot(8)(o, 0)
    assert o.loaded
    slot(8)(o, 1)
    assert not o.loaded


def test_override_by_instance_attribute(rl):
    o = Plain(QbVector2(1, 1))
    seen = []
    o.fast_clear = seen.append
    fresh()
    slot(6)(o, COLOR, 0)
    assert seen == [COLOR] and calls() == []


def test_plain_instances_skip_the_lookup(rl):
    o = make(5, 6)
    assert slot(11)(o, 0) == 5.0 and slot(10)(o, 0) == 6.0
    slot(8)(o, 0)
    assert not o.loaded


def test_copy_calls_fast_clear_with_flag_zero_on_a_plain_copy(rl):
    # copy() always makes a plain QbRenderTexture, so no override can run there
    o = Logged(QbVector2(2, 2))
    Logged.log.clear()
    c = o.copy()
    assert type(c) is QbRenderTexture and Logged.log == []
