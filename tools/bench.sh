#!/usr/bin/env bash
# Builds the release tree, the reference instruments and the peers (Cython and
# nanobind builds from PyPI, bench/requirements.txt), then prints the benchmark
# table (instructions from callgrind, time from timeit, as ratios).
#   tools/bench.sh [--quick]    the call table (bench/run.py)
#   tools/bench.sh frame        the frame-level run on real raylib (bench/frame.py)
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
"$root/tools/build.sh" release
py="$QB_VENV/bin/python"
"$py" -m pip install -q -r "$root/bench/requirements.txt"
"$py" "$root/bench/peers/build.py" "$root/build/release$QB_SUFFIX/bench-peers"
# a fixed string hash keeps dict probe counts the same from run to run
export PYTHONHASHSEED=0
export PYTHONPATH="$root/build/release$QB_SUFFIX/pkg:$root/build/release$QB_SUFFIX/bench-peers${PYTHONPATH:+:$PYTHONPATH}"
if [ "${1:-}" = frame ]; then
  shift
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$py" "$root/bench/frame.py" "$@"
  fi
  exec "$py" "$root/bench/frame.py" "$@"
fi
exec "$py" "$root/bench/run.py" "$@"
