#!/usr/bin/env bash
# Builds one preset (release by default; asan, debug) into build/<preset>.
# The importable package tree is build/<preset>/pkg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
"$root/tools/bootstrap.sh"
export PATH="$root/.venv/bin:$PATH"
cd "$root"
cmake --preset "$preset" -DPython3_EXECUTABLE="$root/.venv/bin/python" >/dev/null
cmake --build --preset "$preset"
