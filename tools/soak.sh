#!/usr/bin/env bash
# Memory soak of the render textures on real raylib (see tools/soak.py for options).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release >/dev/null
export PYTHONPATH="$root/build/release/pkg" PYTHONDONTWRITEBYTECODE=1
run=("$root/.venv/bin/python" "$root/tools/soak.py" "$@")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "${run[@]}"
fi
exec "${run[@]}"
