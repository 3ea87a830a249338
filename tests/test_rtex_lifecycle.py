"""Construction, from_rl_render_texture, the native new and c_get_texture slots,
the with block and kill, through the recording binding."""
import pytest

from rlrec import BindingRenderTexture, BindingTexture, Call

from rtex_support import (END_TARGET, NOT_LOADED, QbRenderTexture, QbVector2, begin_target, calls,
                               fresh, make, rl, slot, take, tb_names, unload)

V2 = "quba_ui.fast.qbvector2.qbvector2.QbVector2"


class Vec(QbVector2):
    pass


# ---- construction -------------------------------------------------------------------

@pytest.mark.parametrize("size, loaded_as", [
    (QbVector2(100.7, 50.2), (100, 50)),
    (QbVector2(-3.9, 0.5), (-3, 0)),
    (Vec(8, 9), (8, 9)),
])
def test_init_loads_int_sizes_and_keeps_the_size_object(rl, size, loaded_as):
    obj = QbRenderTexture(size)
    assert calls() == [Call("LoadRenderTexture", loaded_as)]
    assert obj.size is size and obj.loaded is True
    assert obj.render_texture.id in rl.loaded_ids()
    assert obj.width == size.x


def test_init_by_keyword(rl):
    v = QbVector2(4, 4)
    assert QbRenderTexture(size=v).size is v


@pytest.mark.parametrize("size, message", [
    (None, f"Argument 'size' has incorrect type (expected {V2}, got NoneType)"),
    ((10, 10), f"Argument 'size' has incorrect type (expected {V2}, got tuple)"),
])
def test_init_argument_errors(rl, size, message):
    with pytest.raises(TypeError) as e:
        QbRenderTexture(size)
    assert str(e.value) == message
    assert calls() == []


def test_two_objects_share_one_size(rl):
    v = QbVector2(10, 10)
    a, b = QbRenderTexture(v), QbRenderTexture(v)
    v.x = 33
    assert a.width == b.width == 33


class TextX(QbVector2):
    x = property(lambda self: "wide")


class NoY(QbVector2):
    @property
    def y(self):
        raise AttributeError("y")


@pytest.mark.parametrize("setup, size, exc, message", [
    ("missing md", QbVector2(1, 1), NameError, "name 'md' is not defined"),
    ("load fails", QbVector2(1, 1), OSError, "no GPU"),
])
def test_init_failure_keeps_fields(rl, monkeypatch, setup, size, exc, message):
    obj = make(5, 5)
    before = (obj.render_texture, obj.size, obj.loaded)
    if setup == "missing md":
        from rtex_support import rtm
        monkeypatch.delattr(rtm, "md")
    else:
        rl.fail_load = OSError("no GPU")
    with pytest.raises(exc) as e:
        obj.__init__(size)
    assert str(e.value) == message
    assert (obj.render_texture, obj.size, obj.loaded) == before
    assert tb_names(e)[-1] == "QbRenderTexture.__init__"


@pytest.mark.parametrize("size, exc, message", [
    (TextX(1, 1), ValueError, "invalid literal for int() with base 10: 'wide'"),
    (NoY(1, 1), AttributeError, "y"),
])
def test_init_size_conversion_failures_load_nothing(rl, size, exc, message):
    with pytest.raises(exc) as e:
        QbRenderTexture(size)
    assert str(e.value) == message
    assert calls() == []


def test_reinit_drops_the_old_target_without_unloading(rl):
    obj = make(5, 5)
    old = obj.render_texture
    obj.__init__(QbVector2(7, 7))
    assert obj.render_texture is not old and obj.loaded
    assert [c.name for c in calls()] == ["LoadRenderTexture", "LoadRenderTexture"]
    del obj
    assert calls()[-2:] == [Call("IsWindowReady", ()), Call("UnloadRenderTexture", (2,))]


# ---- from_rl_render_texture ------------------------------------------------------

def binding(rid=9001, w=64, h=32):
    return BindingRenderTexture(rid, BindingTexture(rid + 1, w, h, 1, 7), BindingTexture(rid + 2, w, h, 1, 19))


def test_from_rl_render_texture_wraps_without_loading(rl):
    rt = binding(9101)
    obj = QbRenderTexture.from_rl_render_texture(rt)
    assert type(obj) is QbRenderTexture
    assert obj.render_texture is rt and obj.loaded is True
    assert type(obj.size) is QbVector2 and (obj.size.x, obj.size.y) == (64.0, 32.0)
    assert calls() == []
    obj.kill()
    assert calls() == [unload(9101)]


def test_from_rl_render_texture_by_keyword(rl):
    rt = binding(9111)
    assert QbRenderTexture.from_rl_render_texture(rl_render_texture=rt).render_texture is rt


class Tex:
    def __init__(self, width, height):
        self.width, self.height = width, height


class Holder:
    def __init__(self, texture):
        self._texture = texture
        self.reads = 0

    @property
    def texture(self):
        self.reads += 1
        return self._texture


@pytest.mark.parametrize("arg, exc, message", [
    (object(), AttributeError, "'object' object has no attribute 'texture'"),
    (Holder(object()), AttributeError, "'object' object has no attribute 'width'"),
    (Holder(Tex("w", 1)), TypeError, "must be real number, not str"),
    (Holder(Tex(1, None)), TypeError, "must be real number, not NoneType"),
])
def test_from_rl_render_texture_failures_do_not_unload(rl, arg, exc, message):
    with pytest.raises(exc) as e:
        QbRenderTexture.from_rl_render_texture(arg)
    assert str(e.value) == message
    assert tb_names(e) == ["QbRenderTexture.from_rl_render_texture"]
    assert calls() == []  # the half-built object was not loaded: no window check, no unload


def test_from_rl_render_texture_reads_texture_twice(rl):
    h = Holder(Tex(3, 4.5))
    obj = QbRenderTexture.from_rl_render_texture(h)
    assert h.reads == 2 and (obj.size.x, obj.size.y) == (3.0, 4.5)
    obj.loaded = False


# ---- slots 12 and 13 -------------------------------------------------------------------

def test_slot13_new_loads_like_init(rl):
    v = QbVector2(12.9, 3.1)
    obj = take(slot(13)(v))
    assert type(obj) is QbRenderTexture and obj.size is v and obj.loaded
    assert calls() == [Call("LoadRenderTexture", (12, 3))]


def test_slot13_new_failure(rl):
    rl.fail_load = OSError("no GPU")
    with pytest.raises(OSError, match="no GPU"):
        slot(13)(QbVector2(1, 1))


def test_slot12_c_get_texture(rl):
    obj = make()
    assert take(slot(12)(obj)) is obj.render_texture.texture
    empty = QbRenderTexture.__new__(QbRenderTexture)
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'texture'"):
        slot(12)(empty)


# ---- with block ------------------------------------------------------------------------------

def test_with_switches_into_the_target_and_back(rl):
    obj = make()
    fresh()
    with obj as t:
        assert t is obj
        assert calls() == [begin_target(obj)]
    assert calls() == [begin_target(obj), END_TARGET]


def test_with_never_suppresses(rl):
    obj = make()
    fresh()
    with pytest.raises(ValueError):
        with obj:
            raise ValueError()
    assert calls() == [begin_target(obj), END_TARGET]


def test_exit_by_keyword(rl):
    obj = make()
    assert obj.__exit__(exc_type=1, exc_val=2, exc_tb=3) is None


def test_enter_failure_begins_nothing(rl):
    obj = make()
    obj.render_texture = object()
    fresh()
    with pytest.raises(AttributeError) as e:
        obj.__enter__()
    assert calls() == []
    assert tb_names(e)[0] == "QbRenderTexture.__enter__"


# ---- kill ------------------------------------------------------------------------------------------

def test_kill_unloads_once(rl):
    obj = make()
    rt = obj.render_texture
    fresh()
    assert obj.kill() is None
    assert calls() == [unload(rt.id)]
    assert obj.loaded is False and obj.render_texture is rt and obj.size is not None
    with pytest.raises(AssertionError) as e:
        obj.kill()
    assert str(e.value) == NOT_LOADED
    assert tb_names(e) == ["QbRenderTexture.kill", "QbRenderTexture.kill"]
    assert calls() == [unload(rt.id)] and rl.unloaded_twice() == []


def test_kill_failure_keeps_loaded(rl):
    obj = make()
    rl.fail_unload = RuntimeError("busy")
    with pytest.raises(RuntimeError, match="busy"):
        obj.kill()
    assert obj.loaded is True
    rl.fail_unload = None
    obj.kill()
    assert obj.loaded is False


def test_kill_without_md(rl, monkeypatch):
    from rtex_support import rtm
    obj = make()
    monkeypatch.delattr(rtm, "md")
    with pytest.raises(NameError, match="^name 'md' is not defined$"):
        obj.kill()
    assert obj.loaded is True
    obj.loaded = False
