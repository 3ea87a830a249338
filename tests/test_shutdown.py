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
