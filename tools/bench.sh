#!/usr/bin/env bash
# Builds the release tree and the reference instruments, then prints the
# benchmark table (instructions from callgrind, time from timeit, as ratios).
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
"$root/tools/build.sh" release
# a fixed string hash keeps dict probe counts the same from run to run
export PYTHONHASHSEED=0
export PYTHONPATH="$root/build/release$QB_SUFFIX/pkg${PYTHONPATH:+:$PYTHONPATH}"
exec "$QB_VENV/bin/python" "$root/bench/run.py" "$@"
