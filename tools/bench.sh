#!/usr/bin/env bash
# Builds the release tree, the reference instruments and the peers (Cython and
# nanobind builds from PyPI, bench/requirements.txt), then prints the benchmark
# table (instructions from callgrind, time from timeit, as ratios).
#   tools/bench.sh [--quick] [--markdown FILE]   the call table (bench/run.py)
#   tools/bench.sh frame [--frames N]            the frame-level run on real raylib (bench/frame.py)
#   tools/bench.sh breakdown [STATEMENT ...]     where each call's instructions go, by source file
#                                                (bench/breakdown.py, on the profile build)
#   tools/bench.sh growth [--alive N ...]        one more render target with 1,000 to 1,000,000 alive
#                                                (bench/growth.py)
set -euo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
if [ "${1:-}" != frame ] && [ "${1:-}" != growth ] && ! command -v valgrind >/dev/null 2>&1; then
  # before the build: bench/CMakeLists.txt looks for valgrind's callgrind.h
  if [ -n "${QUBA_IN_DEBROOT:-}" ]; then
    echo "bench: installing valgrind in the Debian root" >&2
    # the root's mirror may serve a testing index older than its validity
    # period; debootstrap took the root from that same index
    apt-get update -qq || {
      echo "bench: apt-get update failed; again without the index's expiry check" >&2
      apt-get -o Acquire::Check-Valid-Until=false update -qq
    }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq valgrind >/dev/null
  else
    echo "bench: valgrind is not installed (apt-get install valgrind)" >&2
    exit 2
  fi
fi
if [ "${1:-}" = growth ]; then
  shift
  "$root/tools/build.sh" release >&2
  export PYTHONPATH="$root/build/release$QB_SUFFIX/pkg${PYTHONPATH:+:$PYTHONPATH}"
  exec "$QB_VENV/bin/python" "$root/bench/growth.py" "$@"
fi
if [ "${1:-}" = breakdown ]; then
  shift
  "$root/tools/build.sh" profile >&2
  export PYTHONHASHSEED=0
  export PYTHONPATH="$root/build/profile$QB_SUFFIX/pkg${PYTHONPATH:+:$PYTHONPATH}"
  exec "$QB_VENV/bin/python" "$root/bench/breakdown.py" "$@"
fi
# build output to stderr: stdout is the table alone
"$root/tools/build.sh" release >&2
py="$QB_VENV/bin/python"
"$py" -m pip install -q -r "$root/bench/requirements.txt"
peers="$root/build/release$QB_SUFFIX/bench-peers"
"$py" "$root/bench/peers/build.py" "$peers"
# a fixed string hash keeps dict probe counts the same from run to run
export PYTHONHASHSEED=0
export QB_BENCH_PEERS="$peers"
export PYTHONPATH="$root/build/release$QB_SUFFIX/pkg:$peers${PYTHONPATH:+:$PYTHONPATH}"
if [ "${1:-}" = frame ]; then
  shift
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$py" "$root/bench/frame.py" "$@"
  fi
  exec "$py" "$root/bench/frame.py" "$@"
fi
exec "$py" "$root/bench/run.py" "$@"
