import sys; sys.path.insert(0, "tests")
import rlrec
import quba_ui.presentation.color as c
import quba_ui.core.modules as md
for white in (None, (255, 255)):
    pass
white = eval(sys.argv[1])
c.Color.White = white
from quba_ui.fast.raylib import quba_raylib as qr
from quba_ui.fast.qbrendertex.qb_render_tex import QbRenderTexture
from quba_ui.fast.qbvector2.qbvector2 import QbVector2
md.rl = rlrec.RecordingRl()
qr.init_raylib_pointers(rlrec.addresses())
a = QbRenderTexture(QbVector2(4, 4)); b = QbRenderTexture(QbVector2(4, 4))
for name in ("blit", "fast_blit", "blit_texture", "fast_blit_texture"):
    for how in ("default", "explicit"):
        rlrec.reset()
        src = b if "texture" not in name else b.texture
        try:
            if how == "default":
                getattr(a, name)(src, (0, 0))
            else:
                getattr(a, name)(src, (0, 0), color=white)
            r = "ok"
        except Exception as e:
            r = f"{type(e).__name__}: {e}"
        print(name, how, r, [x.name for x in rlrec.calls()])
