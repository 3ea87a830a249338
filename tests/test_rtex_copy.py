"""copy(flip): a new render target of the same size with this one drawn into it,
as one with block; and what a failing step inside it leaves."""
import pytest

from rlrec import Call, Color

from rtex_support import (END_BLEND, END_TARGET, NOT_LOADED, READY, QbRenderTexture, QbVector2, WHITE,
                               begin_target, calls, draw_rec, fresh, make, rl, tb_names, unload)

TRANSPARENT = Call("ClearBackground", (Color(0, 0, 0, 0),))


@pytest.fixture
def src(rl):
    s = make(16, 8)
    fresh()
    return s


def expected(copy, src, height):
    return [Call("LoadRenderTexture", (16, 8)), begin_target(copy), TRANSPARENT, Call("BeginBlendMode", (0,)),
            draw_rec(src, 16, height, 0, 0, WHITE), END_BLEND, END_TARGET]


@pytest.mark.parametrize("args, kwargs, height", [
    ((), {}, -8), ((True,), {}, -8), ((False,), {}, 8), ((), {"flip": None}, 8), ((0,), {}, 8), (([1],), {}, -8),
])
def test_copy_sequence(src, args, kwargs, height):
    c = src.copy(*args, **kwargs)
    assert type(c) is QbRenderTexture and c is not src
    assert c.loaded and c.size is src.size and c.render_texture is not src.render_texture
    assert calls() == expected(c, src, height)


def test_copy_of_a_subclass_is_plain(rl):
    class Sub(QbRenderTexture):
        pass

    c = Sub(QbVector2(2, 2)).copy()
    assert type(c) is QbRenderTexture


def test_copy_uses_the_blend_alpha_of_the_binding(src, rl, monkeypatch):
    from types import SimpleNamespace
    monkeypatch.setattr(rl, "BlendMode", SimpleNamespace(BLEND_ALPHA=3))
    c = src.copy()
    assert Call("BeginBlendMode", (3,)) in calls()
    del c


def test_copy_needs_a_loaded_source(src):
    src.kill()
    fresh()
    with pytest.raises(AssertionError, match=f"^{NOT_LOADED}$"):
        src.copy()
    assert calls() == []


def test_copy_with_size_none(src):
    src.size = None
    with pytest.raises(TypeError, match="^Argument 'size' has incorrect type"):
        src.copy()
    assert calls() == []


def test_copy_load_failure(src, rl):
    rl.fail_load = OSError("no GPU")
    with pytest.raises(OSError) as e:
        src.copy()
    assert tb_names(e)[:2] == ["QbRenderTexture.copy", "QbRenderTexture.__init__"]
    assert calls() == [Call("LoadRenderTexture", (16, 8))]


class Broken:
    pass


def test_failure_inside_the_block_exits_and_drops_the_copy(src, rl, monkeypatch):
    monkeypatch.setattr(rl, "BlendMode", Broken())
    with pytest.raises(AttributeError, match="'Broken' object has no attribute 'BLEND_ALPHA'") as e:
        src.copy()
    assert tb_names(e) == ["QbRenderTexture.copy"]
    log = calls()
    new_id = log[1].args[0].id
    assert log == [Call("LoadRenderTexture", (16, 8)), log[1], TRANSPARENT, END_TARGET, READY, unload(new_id)]


def test_failing_blit_leaves_the_blend_mode_begun(src):
    src.render_texture.texture = None  # the bridge cannot read it
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute 'id'$") as e:
        src.copy()
    log = calls()
    assert [c.name for c in log] == ["LoadRenderTexture", "BeginTextureMode", "ClearBackground", "BeginBlendMode",
                                     "EndTextureMode", "IsWindowReady", "UnloadRenderTexture"]
    assert "QbRenderTexture.fast_blit" in tb_names(e)


def test_exit_failure_replaces_the_error(src, monkeypatch, rl):
    # __exit__ failing while the block's error is handled: that failure propagates
    import quba_ui.fast.raylib.quba_raylib as qr
    monkeypatch.setattr(rl, "BlendMode", Broken())
    qr.init_raylib_pointers({"EndTextureMode": 0})
    try:
        with pytest.raises(RuntimeError, match="EndTextureMode") as e:
            src.copy()
        assert isinstance(e.value.__context__, AttributeError)
    finally:
        import rlrec
        qr.init_raylib_pointers(rlrec.addresses())


def test_md_missing(src, monkeypatch):
    from rtex_support import rtm
    monkeypatch.delattr(rtm, "md")
    with pytest.raises(NameError, match="^name 'md' is not defined$"):
        src.copy()
    src.loaded = False
