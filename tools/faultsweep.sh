#!/usr/bin/env bash
# Full allocation-failure sweeps (the test suite runs the imports' nth points
# and a sample of the rest): every module's import, every Python-visible
# callable of Cache and QbRenderTexture and the bridge's functions, with the
# Nth allocation failing ("nth") and with a burst of failures from the Nth on
# ("burst"), each followed by a normal retry that must work.
#
#   tools/faultsweep.sh [--build release|asan] [--mode nth|burst|both] [--only TEXT ...] [--list]
#
# A fault is a crash, a SystemError from a native exit (an error return
# without an exception, or a result with one), or a retry that fails.
set -uo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
preset=release args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) preset=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
build="$root/build/$preset$QB_SUFFIX"
[ -d "$build/pkg" ] || "$root/tools/build.sh" "$preset" || exit 1
export PYTHONPATH="$build/pkg:$root/tests" QUBA_BUILD="$build" PYTHONDONTWRITEBYTECODE=1
run=("$QB_VENV/bin/python" -m faultsweep)
if [ "$preset" = asan ]; then
  # children end with _exit: no leak report for a start broken on purpose
  run=(env "LD_PRELOAD=$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so.6)"
       PYTHONMALLOC=malloc "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=1"
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" "${run[@]}")
fi
cd "$root/tests" && exec "${run[@]}" "${args[@]}"
