"""The project's main job: opens a real raylib window, hands raylib's function
addresses to the bridge and runs frames through it."""
import argparse
import time

import quba_ui.core.modules as md
from quba_ui.fast.raylib import quba_raylib as qr


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--frames", type=int, default=5)
    args = parser.parse_args()

    rl = md.rl
    rl.set_trace_log_level(rl.TraceLogLevel.LOG_WARNING)
    rl.init_window(320, 200, "quba_ui native demo")
    try:
        addresses = md.raylib_function_addresses()
        qr.init_raylib_pointers(addresses)
        print(f"handed {len(addresses)} raylib function addresses to the bridge")
        started = time.perf_counter()
        for _ in range(args.frames):
            qr.begin_drawing()
            qr.end_drawing()
        elapsed = time.perf_counter() - started
        print(f"ran {args.frames} frames through begin_drawing/end_drawing "
              f"in {elapsed * 1000:.1f} ms")
    finally:
        rl.close_window()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
