#!/usr/bin/env bash
# Memory soak of the render textures on real raylib (see tools/soak.py for options).
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
"$root/tools/build.sh" release >/dev/null
export PYTHONPATH="$root/build/release$QB_SUFFIX/pkg" PYTHONDONTWRITEBYTECODE=1
run=("$QB_VENV/bin/python" "$root/tools/soak.py" "$@")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
fi
exec "${run[@]}"
