#!/usr/bin/env bash
# Builds the release tree and the reference instruments, then prints the
# benchmark table (instructions from callgrind, time from timeit, as ratios).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release
# a fixed string hash keeps dict probe counts the same from run to run
export PYTHONHASHSEED=0
export PYTHONPATH="$root/build/release/pkg${PYTHONPATH:+:$PYTHONPATH}"
exec "$root/.venv/bin/python" "$root/bench/run.py" "$@"
