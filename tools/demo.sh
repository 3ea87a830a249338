#!/usr/bin/env bash
# The main job: builds the package and runs the demo on real raylib, under a
# virtual display when there is no screen. Extra arguments go to the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release
export PYTHONPATH="$root/build/release/pkg${PYTHONPATH:+:$PYTHONPATH}"
cd "$root"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$root/.venv/bin/python" demo/demo.py "$@"
fi
exec "$root/.venv/bin/python" demo/demo.py "$@"
