#!/usr/bin/env bash
# Builds one preset (release by default; asan, debug) for the chosen CPython
# (tools/env.sh: 3.12 unless QUBA_PY=3.13 or QUBA_PYTHON says otherwise) into
# build/<preset> (3.12) or build/<preset>-3.13. The importable package tree is
# its pkg/ directory.
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
preset=${1:-release}
"$root/tools/bootstrap.sh"
export PATH="$QB_VENV/bin:$PATH"
cd "$root"
build="build/$preset$QB_SUFFIX"
cmake --preset "$preset" -B "$build" -DPython3_EXECUTABLE="$QB_VENV/bin/python" >/dev/null
cmake --build "$build"
