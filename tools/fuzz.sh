#!/usr/bin/env bash
# Long fuzz run of the native modules' Python surface (the test suite runs a short one).
#
#   tools/fuzz.sh [--build release|asan|debug] [--examples N] [--seed S] [GROUP|--target NAME ...]
#   tools/fuzz.sh --replay INDEX --seed S --target NAME      # show and rerun one call
#   tools/fuzz.sh --list                                     # every fuzzed callable
#
# GROUP: bridge, siblings, rtex, cache (default: all four, one process each).
# N defaults to $QUBA_FUZZ_EXAMPLES or 20000 calls per callable. A crash names
# the callable and example that caused it, with the replay command. --build asan
# runs the ASan+UBSan build (a use after free or overflow then stops the run).
set -uo pipefail
source "$(dirname "$0")/env.sh"
root=$qb_root
preset=release examples=${QUBA_FUZZ_EXAMPLES:-20000} seed=${QUBA_FUZZ_SEED:-20261216}
groups=() selectors=() extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) preset=$2; shift 2 ;;
    --examples) examples=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --target) selectors+=(--target "$2"); shift 2 ;;
    --replay) extra+=(--replay "$2"); shift 2 ;;
    --list) extra+=(--list); shift ;;
    bridge|siblings|rtex|cache) groups+=("$1"); shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
build="$root/build/$preset$QB_SUFFIX"
[ -d "$build/pkg" ] || "$root/tools/build.sh" "$preset" || exit 1
export PYTHONPATH="$build/pkg:$root/tests" PYTHONFAULTHANDLER=1 PYTHONDONTWRITEBYTECODE=1
run=("$QB_VENV/bin/python" -m fuzz.worker --examples "$examples" --seed "$seed")
if [ "$preset" = asan ]; then
  run=(env "LD_PRELOAD=$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so.6)"
       PYTHONMALLOC=malloc "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=1"
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" "${run[@]}")
fi
if [ ${#extra[@]} -gt 0 ]; then
  exec "${run[@]}" "${selectors[@]}" "${extra[@]}"
fi
[ ${#groups[@]} -eq 0 ] && [ ${#selectors[@]} -eq 0 ] && groups=(bridge siblings rtex cache)
jobs_=()
for g in "${groups[@]}"; do jobs_+=("--group $g"); done
[ ${#selectors[@]} -gt 0 ] && jobs_+=("${selectors[*]}")
out=$(mktemp -d)
status=0
for job in "${jobs_[@]}"; do
  name=$(echo "$job" | tr -c 'A-Za-z0-9_.\n' '_')
  # shellcheck disable=SC2086
  eval "\"\${run[@]}\" $job --progress \"$out/$name.progress\"" >"$out/$name.json" 2>"$out/$name.err"
  rc=$?
  "$QB_VENV/bin/python" - "$out/$name.json" <<'PY'
import json, sys
total = 0
for line in open(sys.argv[1]):
    if not line.startswith("{"):
        continue
    r = json.loads(line)
    total += r["calls"]
    print(f"{r['calls']:8d}  {r['target']:45s} {len(r['signatures']):3d} paths  {r['outcomes']}")
    for v in r["violations"]:
        print(f"    FAULT #{v['index']}: {v['fault']}\n        {v['call']}")
print(f"{total:8d}  calls in total")
PY
  if [ $rc -ne 0 ] && [ $rc -ne 1 ]; then
    IFS=$'\t' read -r target index < "$out/$name.progress"
    echo "CRASH (exit $rc) in '$target' example $index:" >&2
    echo "  tools/fuzz.sh --build $preset --seed $seed --replay $index --target '$target'" >&2
    tail -40 "$out/$name.err" >&2
  fi
  [ $rc -ne 0 ] && status=1
done
rm -rf "$out"
exit $status
