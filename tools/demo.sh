#!/usr/bin/env bash
# The main job: builds the package and runs the demo on real raylib, under a
# virtual display when there is no screen. Extra arguments go to the demo.
# QUBA_PY=3.13 runs it on CPython 3.13 (tools/env.sh).
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
"$root/tools/build.sh" release
export PYTHONPATH="$root/build/release$QB_SUFFIX/pkg${PYTHONPATH:+:$PYTHONPATH}"
cd "$root"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$QB_VENV/bin/python" demo/demo.py "$@"
fi
exec "$QB_VENV/bin/python" demo/demo.py "$@"
