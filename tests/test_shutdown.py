"""The interpreter's exit with a daemon thread inside one of our calls: 3.12 and
3.13 end such a thread with pthread_exit when it next asks for the
interpreter lock, and its forced unwind passes through our frames. None of
our clean-up may run there (no thread state is left to run it with): the
process ends cleanly."""
import pytest

from support import run_python

pytestmark = pytest.mark.slow

PRELUDE = """
import sys, threading, time
import quba_ui.core.modules as md
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
from quba_ui.fast.qubacache.qubacache import Cache
from quba_ui.core.enums import CacheType
from quba_ui.fast.qbshader.qbshader import QbShader
from quba_ui.fast.raylib import quba_raylib as q
import rlrec

inside = threading.Event()

def wait_here():
    # sleeps in short turns, so the thread asks for the lock again while the
    # interpreter is finalising
    inside.set()
    while True:
        time.sleep(0.001)

class T:
    def __init__(self, i):
        self.id, self.width, self.height = i, 100000, 4

class RT:
    def __init__(self, i):
        self.id, self.texture, self.depth = i, T(i), T(i)

class Binding:
    def __init__(self, wait_in):
        self.wait_in = wait_in
    def load_render_texture(self, w, h):
        if self.wait_in == "load":
            wait_here()
        return RT(1)
    def unload_render_texture(self, rt):
        if self.wait_in == "unload":
            wait_here()
    def is_window_ready(self):
        return True

class SlowExit:
    # Its finaliser runs while the interpreter tears the modules down, and
    # lets the daemon thread run into the exit meanwhile.
    def __del__(self):
        time.sleep(0.05)

slow_exit = SlowExit()
"""

WORK = {
    "QbRenderTexture.__init__": "md.rl = Binding('load')\nQbRenderTexture(QbVector2(100000.5, 4.5))",
    "kill": "md.rl = Binding('unload')\nQbRenderTexture(QbVector2(100000.5, 4.5)).kill()",
    "end-of-life unload": "md.rl = Binding('unload')\nQbRenderTexture(QbVector2(100000.5, 4.5))",
    "from_rl_render_texture": "md.rl = Binding(None)\n"
                              "class Waits:\n    id = 3\n    @property\n    def texture(self):\n        wait_here()\n"
                              "QbRenderTexture.from_rl_render_texture(Waits())",
    "Cache.get_or_exec": "Cache().get_or_exec(list(CacheType)[0], wait_here)",
    "Cache.get of a key whose hash waits": "class Key:\n    def __hash__(self):\n        wait_here()\n"
                                           "Cache().get(Key())",
    "a bridge call reading a texture": "q.init_raylib_pointers(rlrec.addresses())\n"
                                       "class Tex:\n    width = height = mipmaps = format = 1\n"
                                       "    @property\n    def id(self):\n        wait_here()\n"
                                       "q.draw_texture_rec(Tex(), (0, 0, 1, 1), (0, 0), (1, 2, 3))",
    "shader values from an iterable": "q.init_raylib_pointers(rlrec.addresses())\n"
                                      "def values():\n    yield 1.0\n    wait_here()\n"
                                      "q.set_qbshader_value_float_v(QbShader(1, 0x1000), 0, values())",
    "a blit reading its source": "md.rl = Binding(None)\nq.init_raylib_pointers(rlrec.addresses())\n"
                                 "class Source(QbRenderTexture):\n    @property\n    def height(self):\n"
                                 "        wait_here()\n"
                                 "source = Source.__new__(Source)\nsource.render_texture = RT(2)\n"
                                 "source.loaded = True\nsource.size = QbVector2(4, 4)\n"
                                 "target = QbRenderTexture.from_rl_render_texture(rlrec.BindingRenderTexture(\n"
                                 "    3, rlrec.BindingTexture(3, 4, 4, 1, 7), rlrec.BindingTexture(4, 4, 4, 1, 19)))\n"
                                 "target.blit(source, (0, 0, 4, 4))",
}


@pytest.mark.parametrize("work", list(WORK))
def test_exit_with_a_daemon_thread_inside_a_call_is_clean(work):
    code = PRELUDE + f"""
def run():
{"".join("    " + line + chr(10) for line in WORK[work].splitlines())}
threading.Thread(target=run, daemon=True).start()
inside.wait()
print("exiting")
"""
    for _ in range(3):
        # (what a thread ended that way held is never freed: no leak of ours)
        proc = run_python(code, check=False, timeout=60, leaks_checked=False)
        assert (proc.returncode, proc.stdout) == (0, "exiting\n"), proc.stderr
