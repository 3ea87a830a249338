"""Under the interpreter's -O the loaded check still holds: a killed or empty
target is neither unloaded again nor handed to raylib, and an object holding
no record (loaded over no target) is checked by its flag alone, also before
any record exists (fresh interpreters)."""
import pytest

from support import run_python

SETUP = """
import copy, gc, pickle
import rlrec, quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
md.rl = binding = rlrec.RecordingRl()
qr.init_raylib_pointers(rlrec.addresses())

def attempt(f):
    rlrec.clear_log()
    try:
        f()
        outcome = "ok"
    except AssertionError as e:
        outcome = "AssertionError: " + str(e)
    print(outcome, [c.name for c in rlrec.calls()])

print("debug", __debug__)
"""

CASES = [
    ("""
a, src = QbRenderTexture(QbVector2(4, 4)), QbRenderTexture(QbVector2(1, 1))
a.kill()
attempt(a.kill)
attempt(lambda: a.blit(src, (0, 0)))
attempt(lambda: a.fill((0, 0, 0)))
attempt(lambda: a.copy())
attempt(lambda: a.__enter__())
attempt(lambda: a.qbblit(src, QbVector2(0, 0)))
attempt(lambda: a.blit_texture(None, None))
attempt(lambda: a.fast_clear((0, 0, 0)))
src.loaded = False
del a
print("unloaded twice", binding.unloaded_twice())
""", ["AssertionError: Render texture not loaded []"] * 8 + ["unloaded twice []"]),
    ("""
e = QbRenderTexture.__new__(QbRenderTexture)
attempt(e.kill)
def use():
    with e:
        pass
attempt(use)
""", ["AssertionError: Render texture not loaded []"] * 2),
    ("""
for make_twin in (copy.copy, copy.deepcopy, lambda o: pickle.loads(pickle.dumps(o))):
    a = QbRenderTexture(QbVector2(4, 4))
    b = make_twin(a)
    rlrec.clear_log()
    a.kill()
    attempt(b.kill)
    attempt(lambda: b.clear((0, 0, 0)))
    del a, b
    gc.collect()
print("unloaded twice", binding.unloaded_twice(), "loaded", sorted(binding.loaded_ids()))
""", ["AssertionError: Render texture not loaded []"] * 6 + ["unloaded twice [] loaded []"]),
    ("""
n = QbRenderTexture.__new__(QbRenderTexture)
n.loaded = True  # over no target: it holds no record
try:
    n.fill((0, 0, 0))
except AttributeError as e:
    print("past the check:", e)
n.loaded = False
attempt(lambda: n.fill((0, 0, 0)))
""", ["past the check: 'NoneType' object has no attribute 'id'",
      "AssertionError: Render texture not loaded []"]),
]


@pytest.mark.parametrize("flags, debug", [(("-O",), "False"), ((), "True")])
@pytest.mark.parametrize("script, expected", CASES)
def test_loaded_check_with_and_without_optimisation(flags, debug, script, expected):
    out = run_python(SETUP + script, *flags).stdout.splitlines()
    assert out == [f"debug {debug}"] + expected
